#include "CommandLine.h"

#include <getopt.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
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

constexpr std::string_view packageName = "veldran";

constexpr std::string_view licence =
    "Copyright (c) 2026 The veldran developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Every other argument comes back in its place ('-' first): the first option decides wherever
// it stands, whatever POSIXLY_CORRECT says, and nothing is moved.
constexpr const char* shortOptions = "-hV";
constexpr std::array<option, 3> longOptions{{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};
constexpr int operand = 1;  // what getopt_long gives for an argument that is no option

// Built by appending: GCC 12 warns, wrongly, of an overlapping copy in "'" + std::string.
std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result.push_back('\'');
  result.append(text);
  result.push_back('\'');
  return result;
}

CommandLineAnswer mistake(std::string complaint) {
  return {CommandLineRequest::Mistake, std::move(complaint)};
}

// What getopt_long refused: a long option's name given an argument (it names the option's
// value), a long option it does not know (no value: the argument it took names it), or a
// letter it does not know.
CommandLineAnswer refused(int letter, std::string_view argument) {
  for (const option& known : longOptions) {
    if (known.name != nullptr && letter == known.val) {
      return mistake("option " + quoted("--" + std::string(known.name)) +
                     " doesn't allow an argument");
    }
  }
  if (letter == 0) return mistake("unrecognized option " + quoted(argument));
  const char shown = static_cast<char>(letter);
  return mistake("invalid option -- " + quoted(std::string_view(&shown, 1)));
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

[[noreturn]] void answer(std::string_view programName, std::string_view text) {
  const int error = writeAll(STDOUT_FILENO, text);
  // A reader that went away wanted no more: that is no failure, as for any filter.
  if (error == 0 || error == EPIPE) std::exit(EXIT_SUCCESS);
  dprintf(STDERR_FILENO, "%.*s: write error: %s\n", static_cast<int>(programName.size()),
          programName.data(), std::strerror(error));
  std::exit(EXIT_FAILURE);
}

[[noreturn]] void complain(std::string_view programName, const std::string& complaint) {
  const int nameLength = static_cast<int>(programName.size());
  dprintf(STDERR_FILENO, "%.*s: %s\nTry '%.*s --help' for more information.\n", nameLength,
          programName.data(), complaint.c_str(), nameLength, programName.data());
  std::exit(commandLineMistakeStatus);
}

}  // namespace

CommandLineAnswer readCommandLine(int argc, const char* const* argv) {
  optind = 0;  // from the first argument again, with nothing left of an earlier reading
  opterr = 0;  // the complaints are the program's own
  // Nothing is moved in this order, so the arguments stay as they were given.
  char* const* arguments = const_cast<char* const*>(argv);
  std::optional<std::string_view> firstOperand;
  for (;;) {
    const int found = getopt_long(argc, arguments, shortOptions, longOptions.data(), nullptr);
    if (found == -1) break;
    if (found == operand) {
      if (!firstOperand) firstOperand = optarg;
    } else if (found == 'h') {
      return {CommandLineRequest::Help, {}};
    } else if (found == 'V') {
      return {CommandLineRequest::Version, {}};
    } else {
      return refused(optopt, argv[optind - 1]);
    }
  }
  // What follows "--" is no option.
  if (!firstOperand && optind < argc) firstOperand = argv[optind];
  if (firstOperand) return mistake("unexpected argument " + quoted(*firstOperand));
  return {};
}

std::string versionText(std::string_view programName) {
  std::string text(programName);
  // A companion program names the package it comes with, as GNU programs do.
  if (programName != packageName) text += " (" + std::string(packageName) + ")";
  return text + " " + VELDRAN_VERSION + "\n" + std::string(licence);
}

void answerCommandLine(int argc, const char* const* argv, const ProgramTexts& program) {
  const CommandLineAnswer answered = readCommandLine(argc, argv);
  switch (answered.request) {
    case CommandLineRequest::Run:
      return;
    case CommandLineRequest::Help:
      answer(program.name, program.help);
    case CommandLineRequest::Version:
      answer(program.name, versionText(program.name));
    case CommandLineRequest::Mistake:
      complain(program.name, answered.complaint);
  }
}

}  // namespace veldran::app
