#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>

#ifndef VELDRAN_VERSION
#error "VELDRAN_VERSION is set by the build from the project's version"
#endif

namespace veldran::app {
namespace {

constexpr std::string_view help =
    "Usage: veldran [--help] [--version]\n"
    "The Quorblaxitude test: a light-hearted personality quiz on a PC-style 80 by 25\n"
    "colour text console. Answer each question with a, b or c (either case); on the\n"
    "score page any key leads to the farewell.\n"
    "\n"
    "Options:\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "Any other argument is ignored.\n"
    "\n"
    "Keys:\n"
    "  Ctrl+\\, or Ctrl+^ then b   break: ends the quiz with *Break*\n"
    "  Ctrl+^ then n              pause; the next key resumes\n"
    "  Ctrl+^ then p              printer echo on or off\n"
    "  Ctrl+^ twice               the character 30\n"
    "On terminals with the kitty keyboard protocol, Ctrl+Pause and Ctrl+Scroll Lock\n"
    "are break, Ctrl+Num Lock and Pause pause, and Ctrl+Print Screen is the printer\n"
    "echo.\n"
    "Ctrl+C, Ctrl+S, Ctrl+Q and Ctrl+Z are ordinary keys; SIGINT is a break.\n"
    "\n"
    "Environment:\n"
    "  LPDEST, PRINTER   the printer of the printer echo: LPDEST, or else PRINTER,\n"
    "                    names a destination of the printing system;\n"
    "                    PRINTER=/dev/... a printer attached directly\n"
    "  NO_COLOR          when not empty: monochrome rendering\n"
    "  COLORTERM         truecolor (or 24bit): the exact PC colours\n"
    "  TERM              the terminal type, looked up in terminfo\n"
    "\n"
    "With standard input redirected, the answers are read from it byte by byte, and\n"
    "the program ends silently at its end; with standard output redirected, the\n"
    "texts go there with CR LF line ends. The exit status is 0.\n"
    "\n"
    "See veldran(6) for the whole story.\n";

}  // namespace

CommandLineRequest readCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;  // what follows is no option
    if (argument == "--help") return CommandLineRequest::help;
    if (argument == "--version") return CommandLineRequest::version;
  }
  return CommandLineRequest::runQuiz;
}

std::string_view helpText() {
  return help;
}

std::string versionText() {
  return std::string("veldran ") + VELDRAN_VERSION + "\n";
}

void answerCommandLine(int argc, const char* const* argv) {
  std::string text;
  switch (readCommandLine(argc, argv)) {
    case CommandLineRequest::runQuiz:
      return;
    case CommandLineRequest::help:
      text = helpText();
      break;
    case CommandLineRequest::version:
      text = versionText();
      break;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  std::exit(EXIT_SUCCESS);
}

}  // namespace veldran::app
