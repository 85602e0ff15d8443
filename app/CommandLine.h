#pragma once
// The command line. --help and --version answer on standard output and end the program with
// status 0, as GNU programs do; every other argument is passed over and the quiz runs.

#include <string>
#include <string_view>

namespace veldran::app {

// What the first of --help and --version (before any "--") asks for.
enum class CommandLineRequest { runQuiz, help, version };

CommandLineRequest readCommandLine(int argc, const char* const* argv);

std::string_view helpText();
// "veldran" and the version of the build.
std::string versionText();

// Answers --help and --version and ends the process; returns when the quiz is to run.
void answerCommandLine(int argc, const char* const* argv);

}  // namespace veldran::app
