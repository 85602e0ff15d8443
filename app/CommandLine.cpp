#include "CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#ifndef VELDRAN_VERSION
#error "VELDRAN_VERSION is set by the build from the project's version"
#endif

namespace veldran::app {
namespace {

// As GNU programs give it for a mistake on the command line.
constexpr int commandLineMistakeStatus = 2;

constexpr std::string_view programName = "veldran";

constexpr std::string_view help =
    "Usage: veldran [OPTION]\n"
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
    "  COLORTERM         truecolor (or 24bit): the exact PC colours\n"
    "  TERM              the terminal type, looked up in terminfo\n"
    "\n"
    "With standard input redirected, the answers are read from it byte by byte, and\n"
    "the program ends silently at its end; with standard output redirected, the\n"
    "texts go there with CR LF line ends. A mistake on the command line ends the\n"
    "program with status 2; veldran(6) tells the other exit statuses.\n"
    "\n"
    "See veldran(6) for the whole story.\n"
    "Report problems to <veldran@example.org>.\n";

constexpr std::string_view licence =
    "Copyright (c) 2026 The veldran developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr std::string_view helpOption = "help";
constexpr std::string_view versionOption = "version";

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

CommandLineAnswer mistake(std::string complaint) {
  return {CommandLineRequest::mistake, std::move(complaint)};
}

// "--name" or "--name=value", where name may be any start of an option's name.
CommandLineAnswer readLongOption(std::string_view argument) {
  const std::string_view body = argument.substr(2);
  const std::string_view name = body.substr(0, body.find('='));
  const bool hasValue = name.size() != body.size();
  for (const auto& [option, request] : {std::pair{helpOption, CommandLineRequest::help},
                                        std::pair{versionOption, CommandLineRequest::version}}) {
    if (name.empty() || !option.starts_with(name)) continue;
    if (hasValue) {
      return mistake("option " + quoted("--" + std::string(option)) + " doesn't allow an argument");
    }
    return {request, {}};
  }
  return mistake("unrecognized option " + quoted(argument));
}

// "-h", "-V", or several of them run together: the first letter decides.
CommandLineAnswer readShortOptions(std::string_view argument) {
  const char letter = argument[1];
  if (letter == 'h') return {CommandLineRequest::help, {}};
  if (letter == 'V') return {CommandLineRequest::version, {}};
  return mistake("invalid option -- " + quoted(std::string_view(&letter, 1)));
}

// Writes all of the text, or says why not (an errno value); 0 when it was written.
int writeAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

[[noreturn]] void answer(std::string_view text) {
  const int error = writeAll(STDOUT_FILENO, text);
  // A reader that went away wanted no more: that is no failure, as for any filter.
  if (error == 0 || error == EPIPE) std::exit(EXIT_SUCCESS);
  const std::string note =
      std::string(programName) + ": write error: " + std::strerror(error) + "\n";
  writeAll(STDERR_FILENO, note);
  std::exit(EXIT_FAILURE);
}

[[noreturn]] void complain(std::string_view complaint) {
  const std::string note = std::string(programName) + ": " + std::string(complaint) +
                           "\nTry 'veldran --help' for more information.\n";
  writeAll(STDERR_FILENO, note);
  std::exit(commandLineMistakeStatus);
}

}  // namespace

CommandLineAnswer readCommandLine(int argc, const char* const* argv) {
  std::optional<std::string_view> firstOperand;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
      if (!firstOperand) firstOperand = argument;
    } else if (argument == "--") {
      optionsEnded = true;  // what follows is no option
    } else if (argument.starts_with("--")) {
      return readLongOption(argument);
    } else {
      return readShortOptions(argument);
    }
  }
  if (firstOperand) return mistake("unexpected argument " + quoted(*firstOperand));
  return {};
}

std::string_view helpText() {
  return help;
}

std::string versionText() {
  return std::string(programName) + " " + VELDRAN_VERSION + "\n" + std::string(licence);
}

void answerCommandLine(int argc, const char* const* argv) {
  const CommandLineAnswer answered = readCommandLine(argc, argv);
  switch (answered.request) {
    case CommandLineRequest::runQuiz:
      return;
    case CommandLineRequest::help:
      answer(helpText());
    case CommandLineRequest::version:
      answer(versionText());
    case CommandLineRequest::mistake:
      complain(answered.complaint);
  }
}

}  // namespace veldran::app
