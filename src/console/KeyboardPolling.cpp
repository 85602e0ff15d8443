#include "console/KeyboardPolling.h"

#include "console/PcKeyboard.h"
#include "console/ScreenWriter.h"

namespace veldran::console {
namespace {

// Taking a byte of ready input costs far less than a look at the clock, so the clock is read
// only every so many bytes; even a pipe read a byte at a time gets through them well within a
// frame.
constexpr unsigned bytesBetweenFrameChecks = 256;

}  // namespace

KeyText polledText(QueuedKey key) {
  if (key.character != 0) return KeyText::character(key.character);
  if (isAcceptedExtendedCode(key.extendedCode)) return KeyText::extended(key.extendedCode);
  return noKey;
}

void KeyboardPolling::StepCheck() {
  if (!watcher_.anyRequest()) return;
  bool breakNoted = false;
  takeRequests(breakNoted);
  while (watcher_.paused()) {
    if (keyboardGone_) {
      setPaused(false);  // nothing could end the pause any more
      break;
    }
    if (!watcher_.anyRequest()) {
      beforeWait();
      takeEvents(std::nullopt);
    }
    takeRequests(breakNoted);
  }
  if (!breakNoted) return;
  queue_.clear();
  endings_.endWithBreak();
}

// Takes the pending requests in their order of precedence: printer echo, pause, break.
void KeyboardPolling::takeRequests(bool& breakNoted) {
  for (std::uint32_t requests = watcher_.takeRequests(); requests != 0;
       requests = watcher_.takeRequests()) {
    if ((requests & printerEchoToggle) != 0) {
      if (const OutputFailure failure = writer_.togglePrinterEcho()) endings_.raiseFatal(failure);
    }
    if ((requests & pauseToggle) != 0) setPaused(!watcher_.paused());
    if ((requests & breakRequest) != 0) {
      breakNoted = true;
      setPaused(false);
    }
  }
}

// The host hears of every change, so that it can show the pause as it stands.
void KeyboardPolling::setPaused(bool paused) {
  if (paused == watcher_.paused()) return;
  watcher_.setPaused(paused);
  if (paused) {
    notices_.paused();
  } else {
    notices_.resumed();
  }
}

KeyText KeyboardPolling::KeyPoll() {
  if (!inputIsConsole_) return pollStandardInput();
  while (const auto key = queue_.pop()) {
    if (key->character == 0 && key->extendedCode == 0) continue;  // a break marker
    // A dropped key gives nothing; the keys behind it come out with the next polls.
    return polledText(*key);
  }
  return noKey;
}

// Reads redirected standard input; a byte that has not arrived yet is waited for through the
// host's events, so that a request that arrives meanwhile (a break) is acted on at once. Input
// that is always ready (an endless pipe, a device that never runs dry) never waits, so the
// host's events are also taken once a frame while the bytes keep coming: the break key and
// the signals still reach the next step check. What the quiz wrote goes out before it takes a
// byte: whoever writes the input may wait to see the question before answering it, and what
// was written tells how much input was used.
KeyText KeyboardPolling::pollStandardInput() {
  if (const OutputFailure failure = writer_.writeCollected()) endings_.raiseFatal(failure);
  for (;;) {
    std::uint8_t byte = 0;
    const ByteInput::Result result = standardInput_.read(byte);
    if (result == ByteInput::Result::Byte) {
      if (++bytesSinceFrameCheck_ == bytesBetweenFrameChecks) {
        bytesSinceFrameCheck_ = 0;
        lookOnceAFrame();
      }
      return KeyText::character(byte);
    }
    if (result == ByteInput::Result::End) endings_.endProgram();
    if (result == ByteInput::Result::Failed) endings_.raiseFatal(standardInput_.failure());
    beforeWait();
    takeEvents(std::nullopt, EventWait::Input::StandardInput);
    if (watcher_.anyRequest()) return noKey;  // the next step check takes it
  }
}

void KeyboardPolling::lookOnceAFrame() {
  if (writer_.showIfFrameDue(now())) lookAtEvents();
}

void KeyboardPolling::awaitInput() {
  if (!inputIsConsole_) return;  // the poll itself waits for standard input
  for (;;) {
    if (!queue_.empty() || watcher_.anyRequest()) return;
    // With the keyboard gone for good, the console's input has run out.
    if (keyboardGone_) endings_.endProgram();
    beforeWait();
    takeEvents(std::nullopt);
  }
}

// The output collected so far goes out, and the screen is shown, before the console waits.
void KeyboardPolling::beforeWait() {
  if (const OutputFailure failure = writer_.beforeWait()) endings_.raiseFatal(failure);
}

void KeyboardPolling::pauseAndDiscardKeys(std::chrono::milliseconds pause) {
  const auto end = now() + pause;
  while (!takeEvents(end).deadlinePassed) {
  }
  events_.discardTypedKeys();
  queue_.clear();
}

void KeyboardPolling::waitForAnyKey() {
  while (queue_.empty() && !keyboardGone_) takeEvents(std::nullopt);
  queue_.pop();
}

// Takes what the host has seen, waiting for it until the deadline; every key goes through the
// key watcher's rules, in the order typed.
EventWait::Found KeyboardPolling::takeEvents(EventWait::Deadline deadline, EventWait::Input input) {
  arrived_.clear();
  const EventWait::Found found = events_.wait(deadline, input, arrived_);
  for (const KeyEvent& key : arrived_) watcher_.handle(key);
  if (found.keyboardGone) keyboardGone_ = true;
  if (found.endAsked) endings_.endAsHostAsked();
  if (found.waitFailed) endings_.endWithSystemFailure(found.waitFailed);
  return found;
}

}  // namespace veldran::console
