#include "platform/linux/LinuxHost.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/linux/ControllingTerminal.h"
#include "platform/linux/Signals.h"
#include "platform/linux/StandardPrinter.h"

namespace veldran::platform {

// The steps before the terminal, in order: descriptors 0 to 2 open, the signals set up (a
// start that cannot have them ends here, leaving the terminal as it was), and the lookup of
// the controlling terminal. Standard input and output are the console when they are the
// terminal the console owns, the controlling one; another terminal they lead to is a device
// like any other.
LinuxHost::Streams LinuxHost::startBeforeTheTerminal() {
  openStandardDescriptors();
  if (const std::string_view failed = setUpSignals(); !failed.empty()) {
    endWithSystemError(failed, errno);
  }
  const std::optional<dev_t> controlling = controllingTerminalAtStart();
  return {.inputIsTerminal = isControllingTerminal(STDIN_FILENO, controlling),
          .outputIsTerminal = isControllingTerminal(STDOUT_FILENO, controlling)};
}

LinuxHost::LinuxHost(TakeTerminal take) : LinuxHost(take, startBeforeTheTerminal()) {}

// The members are made in the order they stand: the clock, then the terminal, the system last,
// knowing whether a terminal was taken.
LinuxHost::LinuxHost(TakeTerminal take, Streams streams)
    : terminal_(Terminal::openIfForeground(
          take == TakeTerminal::Always || streams.inputIsTerminal || streams.outputIsTerminal,
          clock_)),
      signals_(terminal_.get()),
      events_(clock_,
              {&signals_.endings, &signals_.signals,
               terminal_ != nullptr ? static_cast<EventSource*>(terminal_.get()) : &noKeyboard_,
               &standardInput_}),
      printer_(makeStandardPrinter(clock_)),
      system_(terminal_ != nullptr && streams.inputIsTerminal,
              terminal_ != nullptr && streams.outputIsTerminal) {
  // The input's unused bytes are the next reader's, on every ending: the console's own, and a
  // signal's, in order or by its deadline.
  armInputRestore(STDIN_FILENO, standardInput_.unusedOffset());
  // A signal that asked the program to end ends it, once the console has ended in order.
  system_.beforeExit([this] {
    standardInput_.giveBackUnread();
    if (const int signal = endRequest(); signal != 0) endBySignal(signal);
  });
}

console::ConsoleDevices LinuxHost::devices() {
  return {
      .system = system_,
      .display =
          terminal_ != nullptr ? static_cast<console::Display&>(*terminal_) : headlessDisplay_,
      .events = events_,
      .standardInput = standardInput_,
      .standardOutput = standardOutput_,
      .printer = *printer_,
      .notices = notices_,
  };
}

}  // namespace veldran::platform
