// veldran-keytest: takes the terminal as the quiz does and shows, for every key pressed,
// what the quiz would get for it, until q is pressed twice or Ctrl+\ twice.

#include <cstdio>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "KeyTester.h"
#include "console/TextScreen.h"
#include "platform/linux/LinuxHost.h"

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

// Shows the introduction, then a line for every key until the tester is done, the keyboard
// goes or a signal asks for the end; the status to end with.
int showKeys(platform::Terminal& terminal, platform::EventLoop& loop) {
  console::TextScreen screen;
  terminal.takeOver();
  screen.takeOver({1, 1});
  screen.setColors(bodyColors);
  screen.clearScreen();
  screen.setColors(titleColors);
  screen.writeLine(titleBar);
  screen.setColors(bodyColors);
  for (const std::string_view line : introduction) screen.writeLine(line);
  screen.setColors(keyColors);
  terminal.present(screen);

  keytest::KeyTester tester;
  std::vector<console::KeyEvent> events;
  while (!tester.finished()) {
    const console::EventWait::Found found = loop.wait(std::nullopt, {}, events);
    if (found.waitFailed) {
      terminal.giveBack(screen);
      platform::writeSystemError(found.waitFailed.what, found.waitFailed.error);
      return 1;
    }
    if (found.endAsked || found.keyboardGone) break;
    for (const console::KeyEvent& event : events) {
      screen.writeLine(tester.describe(event));
      if (tester.finished()) break;
    }
    events.clear();
    terminal.present(screen);
  }
  terminal.giveBack(screen);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  app::answerCommandLine(argc, argv, {.name = "veldran-keytest", .help = help});
  // It is nothing without the terminal: started in the background, it waits for the foreground.
  platform::LinuxHost host(platform::LinuxHost::TakeTerminal::Always);
  platform::Terminal* terminal = host.terminal();
  if (terminal == nullptr) {
    std::fputs("veldran-keytest: needs the terminal, in the foreground\n", stderr);
    return 1;
  }
  terminal->reportUncodedKeys();
  host.exit(showKeys(*terminal, host.events()));
}
