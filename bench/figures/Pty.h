#pragma once
// The figures' programs in a pseudo-terminal of 80 by 25 cells, as a terminal emulator runs
// them: the session types keys into the terminal's side, times the bytes the program draws,
// and answers the queries a terminal answers.

#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/PtySession.h"

namespace veldran::bench {

using Clock = pty::Clock;

struct Command {
  std::vector<std::string> argv;
  // Variables set (or, with no value, removed) in the program's environment.
  std::vector<pty::EnvironmentSetting> environment;
};

// The launch of a command, its standard streams all on the terminal. With answersQueries the
// session answers the start-up queries (cursor position, device attributes) as a VT220-class
// terminal does.
pty::Launch launchOf(const Command& command, bool answersQueries);
// Reads until the program has sent its start-up queries, which the session answers. False on
// a time-out.
bool awaitStartQueries(pty::Session& session,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Reads until the program closes the terminal, then waits for it; its resource use.
rusage finish(pty::Session& session);

// Where the quiz screens' bytes come in the pty: everything after the answered queries up to
// the first wait, then what each key brought.
struct ScreenStream {
  std::string startQueries;          // what came before the queries were answered
  std::vector<std::string> screens;  // one per screen, the last with the program's ending
  [[nodiscard]] std::size_t total() const;
  // What a run sends up to its first wait: the queries and the first screen, which follows
  // them at once (the session answers the queries as they come).
  [[nodiscard]] std::size_t firstScreenBytes() const;
};

// Runs the program through the quiz once, typing each key only when the output has been
// quiet for the quiet period, and records what each screen cost.
std::optional<ScreenStream> recordScreens(const Command& command, bool answersQueries,
                                          std::string_view keys, std::chrono::milliseconds quiet);

}  // namespace veldran::bench
