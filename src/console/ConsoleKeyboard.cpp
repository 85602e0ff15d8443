// The key poll, the step check and the waits of the console.

#include "console/Console.h"
#include "console/MessageTable.h"
#include "console/PcKeyboard.h"

namespace veldran::console {
void Console::beginStep(StepNumber step) {
  currentStep_ = step;
  operationInStep_ = 0;
  StepCheck();
}

void Console::StepCheck() {
  if (!watcher_.anyRequest()) return;
  bool breakNoted = false;
  takeRequests(breakNoted);
  while (watcher_.paused()) {
    if (keyboardGone_) {
      watcher_.setPaused(false);  // nothing could end the pause any more
      break;
    }
    if (!watcher_.anyRequest()) {
      present();
      takeEvents(std::nullopt);
    }
    takeRequests(breakNoted);
  }
  if (!breakNoted) return;
  queue_.clear();
  failureCode_ = message::breakNotice;
  ending_ = true;
  reportText(messageText(message::breakNotice));
  ending();
}

// Takes the pending requests in their order of precedence: printer echo, pause, break.
void Console::takeRequests(bool& breakNoted) {
  for (std::uint32_t requests = watcher_.takeRequests(); requests != 0;
       requests = watcher_.takeRequests()) {
    if ((requests & printerEchoToggle) != 0) togglePrinterEcho();
    if ((requests & pauseToggle) != 0) watcher_.setPaused(!watcher_.paused());
    if ((requests & breakRequest) != 0) {
      breakNoted = true;
      watcher_.setPaused(false);
    }
  }
}

KeyText Console::KeyPoll() {
  beginOperation();
  if (!inputIsConsole_) return pollStandardInput();
  while (const auto key = queue_.pop()) {
    if (key->character != 0) return KeyText::character(key->character);
    if (key->extendedCode == 0) continue;  // a break marker
    if (isAcceptedExtendedCode(key->extendedCode)) return KeyText::extended(key->extendedCode);
    return noKey;  // dropped; the keys behind it come out with the next polls
  }
  return noKey;
}

// Reads redirected standard input; a byte that has not arrived yet is waited for through the
// host's events, so that a request that arrives meanwhile (a break) is acted on at once.
KeyText Console::pollStandardInput() {
  for (;;) {
    std::uint8_t byte = 0;
    switch (standardInput_.read(byte)) {
      case ByteInput::Result::Byte:
        return KeyText::character(byte);
      case ByteInput::Result::End:
        endProgram();
      case ByteInput::Result::Failed:
        raiseFatal(standardInput_.failure());
      case ByteInput::Result::NotYet:
        break;
    }
    present();
    takeEvents(std::nullopt, EventWait::Input::StandardInput);
    if (watcher_.anyRequest()) return noKey;  // the next step check takes it
  }
}

void Console::awaitInput() {
  if (!inputIsConsole_) return;  // the poll itself waits for standard input
  for (;;) {
    if (!queue_.empty() || watcher_.anyRequest()) return;
    // With the keyboard gone for good, the console's input has run out.
    if (keyboardGone_) endProgram();
    present();
    takeEvents(std::nullopt);
  }
}

// Takes what the host has seen, waiting for it until the deadline; every key goes through the
// key watcher's rules, in the order typed.
EventWait::Found Console::takeEvents(EventWait::Deadline deadline, EventWait::Input input) {
  arrived_.clear();
  const EventWait::Found found = events_.wait(deadline, input, arrived_);
  for (const KeyEvent& key : arrived_) watcher_.handle(key);
  if (found.keyboardGone) keyboardGone_ = true;
  if (found.endAsked) endAsHostAsked();
  return found;
}

}  // namespace veldran::console
