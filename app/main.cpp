// Wires the console to this machine's terminal and operating system, then runs the quiz.

#include <string_view>

#include "CommandLine.h"
#include "console/Console.h"
#include "platform/linux/LinuxHost.h"
#include "quiz/QuizDriver.h"

namespace {

using namespace veldran;

// Settles the command line before the terminal is touched: a help or version request or a mistake
// ends the process inside answerCommandLine, so the host and the console are built for a real run
// alone. The host comes first and lends its devices to the console, which then runs the quiz
// driver as its program. The help text is a fixed string, to be kept in step by hand with the
// keys, variables and exit statuses it describes.
constexpr std::string_view quizHelp =
    "Usage: veldran [OPTION]...\n"
    "The Quorblaxitude test: a light-hearted personality quiz on a PC-style 80 by 25\n"
    "colour text console. Answer each question with a, b or c (either case); on the\n"
    "score page any key leads to the farewell.\n"
    "\n"
    "To leave early, press Ctrl+\\ (or Ctrl+^ then b): the quiz ends with *Break*.\n"
    "\n"
    "Options:\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and the licence, and exit\n"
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
    "                    PRINTER=/dev/... a printer attached directly (the file\n"
    "                    must exist already)\n"
    "  NO_COLOR          when not empty: monochrome rendering\n"
    "  COLORTERM         truecolor (or 24bit): the exact PC colours; palette: the\n"
    "                    terminal's palette, whatever it reports\n"
    "  TERM              the terminal type, looked up in terminfo\n"
    "  ESCDELAY          milliseconds a lone Escape waits for the rest of a key's\n"
    "                    sequence (default 100)\n"
    "\n"
    "With standard input redirected, the answers are read from it byte by byte, and\n"
    "the program ends silently at its end; with standard output redirected, the\n"
    "texts go there with CR LF line ends. A mistake on the command line ends the\n"
    "program with status 2; veldran(6) tells the other exit statuses.\n"
    "\n"
    "See veldran(6) for the whole story.\n"
    "Report problems to <veldran@example.org>.\n";

}  // namespace

int main(int argc, char** argv) {
  // Returns only for an empty command line or a lone "--"; "--vers" prints the version and exits
  // with 0, "x" exits with 2. It must stay ahead of the host: it leaves through std::exit, which
  // does not destroy main's locals.
  app::answerCommandLine(argc, argv, {.name = "veldran", .help = quizHelp});
  platform::LinuxHost host(platform::LinuxHost::TakeTerminal::WhenAStreamIsIt);
  // Declared after the host, so it is destroyed first, while the host whose devices it was given
  // still exists.
  console::Console console(host.devices());
  // The driver is a temporary, made when the callback is called and gone when run() returns.
  console.startProgram(quiz::moduleName, [&] { quiz::QuizDriver(console).run(); });
}
