#include "CommandLine.h"

#include <unistd.h>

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

constexpr std::string_view helpOption = "help";
constexpr std::string_view versionOption = "version";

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

// "--name" or "--name=value", where name may be any start of an option's name.
CommandLineAnswer readLongOption(std::string_view argument) {
  const std::string_view body = argument.substr(2);
  const std::string_view name = body.substr(0, body.find('='));
  const bool hasValue = name.size() != body.size();
  for (const auto& [option, request] : {std::pair{helpOption, CommandLineRequest::Help},
                                        std::pair{versionOption, CommandLineRequest::Version}}) {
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
  if (letter == 'h') return {CommandLineRequest::Help, {}};
  if (letter == 'V') return {CommandLineRequest::Version, {}};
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
