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
    const std::uint32_t seen = watcher_.generation();
    if (watcher_.keyboardGone()) {
      watcher_.setPaused(false);  // nothing could end the pause any more
      break;
    }
    if (!watcher_.anyRequest()) {
      present();
      watcher_.waitForChange(seen);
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

KeyText Console::pollStandardInput() {
  if (standardInput_.mustWait()) present();
  std::uint8_t byte = 0;
  switch (standardInput_.read(byte)) {
    case ByteInput::Result::Byte:
      return KeyText::character(byte);
    case ByteInput::Result::End:
      endProgram();
    case ByteInput::Result::Failed:
      raiseFatal(standardInput_.failure());
    case ByteInput::Result::Interrupted:
      break;
  }
  return noKey;  // a request woke the wait; the next step check takes it
}

void Console::awaitInput() {
  if (!inputIsConsole_) return;  // the poll itself waits for standard input
  for (;;) {
    const std::uint32_t seen = watcher_.generation();
    // Gone is read first: the watcher marks it only after queuing the last keys.
    const bool gone = watcher_.keyboardGone();
    if (!queue_.empty() || watcher_.anyRequest()) return;
    // With the keyboard gone for good, the console's input has run out.
    if (gone) endProgram();
    present();
    watcher_.waitForChange(seen);
  }
}

void Console::waitForChange() {
  const std::uint32_t seen = watcher_.generation();
  const bool gone = watcher_.keyboardGone();
  if (!queue_.empty() || gone) return;
  present();
  watcher_.waitForChange(seen);
}

}  // namespace veldran::console
