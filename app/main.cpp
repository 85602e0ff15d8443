// Wires the console to this machine's terminal and operating system, then runs the quiz.

#include <unistd.h>

#include <memory>

#include "CommandLine.h"
#include "console/Console.h"
#include "platform/headless/Headless.h"
#include "platform/linux/ControllingTerminal.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/Signals.h"
#include "platform/linux/StandardPrinter.h"
#include "platform/linux/StandardStreams.h"
#include "platform/linux/Terminal.h"
#include "quiz/QuizDriver.h"

namespace {

using namespace veldran;

// A break sent as a signal is the break key.
constexpr console::KeyEvent breakKey{console::PcKey::Break, false, true, false, std::nullopt};

}  // namespace

int main(int argc, char** argv) {
  app::answerCommandLine(argc, argv);
  platform::openStandardDescriptors();
  platform::blockRequestSignals();
  platform::installCrashHandlers();

  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::openIfForeground();
  platform::HeadlessDisplay headlessDisplay;
  platform::IdleKeyboard idleKeyboard;
  platform::StandardInput standardInput;
  platform::StandardOutput standardOutput;
  const std::unique_ptr<console::Printer> printer = platform::makeStandardPrinter();
  // Standard input and output are the console when they are the terminal the console owns,
  // the controlling one; another terminal they lead to is a device like any other.
  const bool haveTerminal = terminal != nullptr;
  platform::LinuxSystem system(haveTerminal && platform::isControllingTerminal(STDIN_FILENO),
                               haveTerminal && platform::isControllingTerminal(STDOUT_FILENO));

  console::Console console({
      .system = system,
      .display = haveTerminal ? static_cast<console::Display&>(*terminal) : headlessDisplay,
      .keyboard = haveTerminal ? static_cast<console::KeySource&>(*terminal) : idleKeyboard,
      .standardInput = standardInput,
      .standardOutput = standardOutput,
      .printer = *printer,
  });

  platform::SignalWatcher signals({
      .interrupt = [&] { console.keyWatcher().handle(breakKey); },
      .resized =
          [&] {
            if (terminal) terminal->resized();
            console.keyWatcher().wake();
          },
      .suspend =
          [&] {
            if (terminal) terminal->suspend();
          },
      .resume =
          [&] {
            if (terminal) terminal->resume();
            console.keyWatcher().wake();
          },
      .terminate =
          [&] {
            if (terminal) terminal->giveBackForSignal();
          },
  });
  system.beforeExit([&] { signals.stop(); });

  console.startProgram(quiz::moduleName, [&] { quiz::QuizDriver(console).run(); });
}
