#pragma once
// The command line of the installed programs, read as GNU programs read theirs. -h/--help and
// -V/--version answer on standard output and end the program with status 0; the programs take
// no arguments, so any other argument is a mistake, reported on standard error with status 2
// before anything is drawn.

#include <string>
#include <string_view>

namespace veldran::app {

enum class CommandLineRequest { Run, Help, Version, Mistake };

struct CommandLineAnswer {
  CommandLineRequest request = CommandLineRequest::Run;
  // For a mistake: what is wrong, without the program's name ("unrecognized option '--bogus'").
  std::string complaint;
};

// Options are taken in order, wherever they stand before "--" (and long ones by any unambiguous
// start, "--vers"); the first option decides. Without one, the first other argument is the
// mistake.
CommandLineAnswer readCommandLine(int argc, const char* const* argv);

struct ProgramTexts {
  std::string_view name;  // as the program is installed, and as its messages begin
  std::string_view help;
};

// The program's name and the version of the build, then the copyright and the licence.
std::string versionText(std::string_view programName);

// Answers the command line and ends the process, unless the program is to run. A text that
// cannot be written is reported on standard error and ends the program with status 1.
void answerCommandLine(int argc, const char* const* argv, const ProgramTexts& program);

}  // namespace veldran::app
