#pragma once
// Starting a program in a pseudo-terminal, for the tests and the benchmarks that drive the
// real program as a terminal would: the terminal's two ends, the program's environment and
// arguments built before fork, and the few steps its process takes between fork and exec.
// What a caller does beyond that (where the descriptors go, which process group leads, how
// the output is read) stays with the caller.
//
//   pty::PseudoTerminal terminal = pty::openPseudoTerminal(25, 80);
//   std::vector<std::string> environment = pty::environmentWith(settings);
//   std::vector<char*> envp = pty::pointersTo(environment);
//   ...
//   if (fork() == 0) {
//     pty::resetSignalsAndLimits();
//     pty::startSession(terminal.slave);
//     pty::useAsStandardStreams(terminal.slave);
//     pty::closeDescriptorsFrom(3);
//     execve(argv[0], argv.data(), envp.data());
//     _exit(127);
//   }

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldran::pty {

// An environment variable for the program: set to a value, or removed.
struct EnvironmentSetting {
  std::string name;
  std::optional<std::string> value;  // nullopt: unset
};

// The two ends of a pseudo-terminal; -1 when it could not be opened (errno says why).
struct PseudoTerminal {
  int master = -1;  // the terminal's side
  int slave = -1;   // the program's side
};

// A pseudo-terminal of rows by columns cells, neither end anybody's controlling terminal yet,
// both closed on exec.
PseudoTerminal openPseudoTerminal(int rows, int columns);

// Writes all of bytes, again where a signal interrupted; gives up at any other failure.
void writeAll(int fd, std::string_view bytes);

// The process's own environment as "NAME=value" strings, without the variables in removed or
// named in settings, followed by the settings that have a value.
std::vector<std::string> environmentWith(const std::vector<EnvironmentSetting>& settings,
                                         std::span<const std::string_view> removed = {});
// The null-terminated pointer array exec takes, over strings that outlive the call.
std::vector<char*> pointersTo(std::vector<std::string>& strings);

// --- In the child, between fork and exec: async-signal-safe calls only.
// Every signal back to its default and none blocked, whatever the test had; and no core file
// from a crash a test provokes on purpose.
void resetSignalsAndLimits();
// A session of its own, with terminal as its controlling terminal (none when it is -1).
void startSession(int terminal);
// The terminal as standard input, output and error.
void useAsStandardStreams(int terminal);
// Closes every descriptor from first on.
void closeDescriptorsFrom(int first);

}  // namespace veldran::pty
