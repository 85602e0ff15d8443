#pragma once
// The command line, read as GNU programs read theirs. -h/--help and -V/--version answer on
// standard output and end the program with status 0; the quiz takes no arguments, so any other
// argument is a mistake, reported on standard error with status 2 before anything is drawn.

#include <string>
#include <string_view>

namespace veldran::app {

enum class CommandLineRequest { runQuiz, help, version, mistake };

struct CommandLineAnswer {
  CommandLineRequest request = CommandLineRequest::runQuiz;
  // For a mistake: what is wrong, without the program's name ("unrecognized option '--bogus'").
  std::string complaint;
};

// Options are taken in order, wherever they stand before "--" (and long ones by any unambiguous
// start, "--vers"); the first option decides. Without one, the first other argument is the
// mistake.
CommandLineAnswer readCommandLine(int argc, const char* const* argv);

std::string_view helpText();
// The version of the build, the copyright and the licence.
std::string versionText();

// Answers the command line and ends the process, unless the quiz is to run. A text that cannot
// be written is reported on standard error and ends the program with status 1.
void answerCommandLine(int argc, const char* const* argv);

}  // namespace veldran::app
