// veldran-keytest: takes the terminal as the quiz does and shows, for every key pressed,
// what the quiz would get for it, until q is pressed twice or Ctrl+\ twice.

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "KeyTester.h"
#include "console/TextScreen.h"
#include "platform/linux/EventLoop.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/Signals.h"
#include "platform/linux/Terminal.h"

namespace {

using namespace veldran;

constexpr std::string_view help =
    "Usage: veldran-keytest [OPTION]...\n"
    "Shows, for every key pressed on this terminal, what the Quorblaxitude test gets\n"
    "for it: a character and its code, 0 and the code of a special key with its name,\n"
    "nothing, or a break, pause or printer-echo request.\n"
    "\n"
    "Press q twice, or Ctrl+\\ twice, to leave.\n"
    "\n"
    "Options:\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and the licence, and exit\n"
    "\n"
    "See veldran-keytest(6) and veldran(6).\n"
    "Report problems to <veldran@example.org>.\n";

constexpr console::ColorTriple titleColors{4, 7, 1};
constexpr console::ColorTriple bodyColors{7, 1, 1};
constexpr console::ColorTriple keyColors{15, 1, 1};

constexpr std::string_view titleBar =
    "veldran key tester                                                              ";
constexpr std::string_view introduction[] = {
    "",
    "Press any key to see what the quiz gets for it: one byte (a character), two",
    "bytes (0 and the code of a special key), nothing, or a break, pause or printer",
    "echo. Terminal chords: Ctrl+\\ is break; Ctrl+^ then b, n or p is break, pause",
    "or printer echo; Ctrl+^ twice is the character 30.",
    "",
    "Press q twice, or Ctrl+\\ twice, to leave.",
    "",
};

}  // namespace

int main(int argc, char** argv) {
  app::answerCommandLine(argc, argv, {.name = "veldran-keytest", .help = help});
  if (const std::string_view failed = platform::setUpSignals(); !failed.empty()) {
    platform::endWithSystemError(failed, errno);
  }
  // It is nothing without the terminal: started in the background, it waits for the foreground.
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::openIfForeground(true);
  if (!terminal) {
    std::fputs("veldran-keytest: needs the terminal, in the foreground\n", stderr);
    return 1;
  }
  terminal->reportUncodedKeys();
  platform::EventLoop loop(terminal.get());

  console::TextScreen screen;
  screen.takeOver(terminal->takeOver());
  screen.setColors(bodyColors);
  screen.clearScreen();
  screen.setColors(titleColors);
  screen.writeLine(titleBar);
  screen.setColors(bodyColors);
  for (const std::string_view line : introduction) screen.writeLine(line);
  screen.setColors(keyColors);
  terminal->present(screen);

  keytest::KeyTester tester;
  std::vector<console::KeyEvent> events;
  while (!tester.finished()) {
    const console::EventWait::Found found = loop.wait(std::nullopt, {}, events);
    if (found.waitFailed) {
      terminal->giveBack(screen);
      platform::writeSystemError(found.waitFailed.what, found.waitFailed.error);
      return 1;
    }
    if (found.endAsked || found.keyboardGone) break;
    for (const console::KeyEvent& event : events) {
      screen.writeLine(tester.describe(event));
      if (tester.finished()) break;
    }
    events.clear();
    terminal->present(screen);
  }
  terminal->giveBack(screen);
  if (const int signal = platform::endRequest(); signal != 0) platform::endBySignal(signal);
  return 0;
}
