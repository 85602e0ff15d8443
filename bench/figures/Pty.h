#pragma once
// A program run in a pseudo-terminal of 80 by 25 cells, as a terminal emulator runs it: the
// driver types keys into the master side, reads back what the program draws, and answers
// the queries a terminal answers.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/Pty.h"

namespace veldran::bench {

using Clock = std::chrono::steady_clock;

struct Command {
  std::vector<std::string> argv;
  // Variables set (or, with no value, removed) in the program's environment.
  std::vector<pty::EnvironmentSetting> environment;
};

class PtySession {
 public:
  // Starts the program; started() tells whether it worked.
  explicit PtySession(const Command& command);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] Clock::time_point startTime() const { return startTime_; }

  // Reads until the program has sent its start-up queries (cursor position, device
  // attributes) and answers them as a VT220-class terminal does. False on a time-out.
  bool answerStartQueries(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Reads until nothing arrives for the quiet period (or the program ends); the bytes read.
  std::string readUntilQuiet(std::chrono::milliseconds quiet);
  // Reads exactly count bytes; false when they do not come within the time-out or more came.
  // lastByte is when the read that brought the last byte returned.
  bool readExactly(std::size_t count, Clock::time_point& lastByte,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void type(char key) const;
  void type(std::string_view keys) const;
  // Reads until the program closes the terminal, then waits for it; its resource use.
  rusage finish();
  // Everything read so far.
  [[nodiscard]] const std::string& transcript() const { return transcript_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  Clock::time_point startTime_;
  std::string transcript_;
};

// Where the quiz screens' bytes come in the pty: everything after the answered queries up to
// the first wait, then what each key brought.
struct ScreenStream {
  std::string startQueries;          // what came before the queries were answered
  std::vector<std::string> screens;  // one per screen, the last with the program's ending
  [[nodiscard]] std::size_t total() const;
};

// Runs the program through the quiz once, typing each key only when the output has been
// quiet for the quiet period, and records what each screen cost.
std::optional<ScreenStream> recordScreens(const Command& command, bool answersQueries,
                                          std::string_view keys, std::chrono::milliseconds quiet);

}  // namespace veldran::bench
