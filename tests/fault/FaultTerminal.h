#pragma once
// The faults the end-to-end harness does not stage: a program started with standard input or
// output closed or pointing at something broken, a terminal that never answers or that
// hangs up, a program that is not the terminal's session leader or runs in the background
// of a job-control shell. The program runs in a pseudo-terminal whose output goes through a
// terminal emulator (libvterm), as in the harness; what the terminal answers to the program's
// start-up queries is up to the test.
//
// Single-threaded: the program's output is taken in only while the test waits.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TerminalHarness.h"

namespace veldran::fault {

using namespace std::chrono_literals;
using e2e::ExitStatus;

inline constexpr std::chrono::milliseconds faultTimeout = 20s;

enum class InputSource {
  Terminal,
  Closed,  // started with descriptor 0 closed, as by `<&-`
  File,
  // Another terminal than the controlling one, as `< /dev/pts/N`: the test types on it
  // (typeOnOtherTerminal).
  OtherTerminal,
};

enum class OutputTarget {
  Terminal,
  Closed,   // started with descriptor 1 closed, as by `>&-`
  DevFull,  // every write fails with "no space left"
  // A pipe whose reader takes pipeReaderBytes bytes and then goes away, as `| head -c N`.
  PipeReaderGoes,
  File,
  // Another terminal than the controlling one, as `> /dev/pts/N`: the test reads what reaches
  // it (otherTerminalRead).
  OtherTerminal,
};

enum class Placement {
  // A session of its own with the terminal as its controlling terminal.
  SessionLeader,
  // A stand-in shell leads the session and puts the program into a process group of its own,
  // in the terminal's foreground. A hang-up then reaches only the shell, which ignores it.
  ForegroundJob,
  // The same shell, with the program in a process group that is not the foreground one;
  // bringToForeground() is the shell's `fg`.
  BackgroundJob,
  // A background job whose process group is orphaned: the process that started the program
  // has gone, and the program's parent is outside the session. The terminal answers such a
  // job with EIO instead of stopping it.
  OrphanedJob,
  // A session of its own without any controlling terminal.
  NoTerminal,
};

struct TerminalReplies {
  bool cursorPosition = true;     // to ESC [ 6 n
  bool deviceAttributes = true;   // to ESC [ c
  bool keyboardProtocol = false;  // to ESC [ ? u: a terminal with the kitty keyboard protocol
  // Sent instead of the true cursor position, when given: what a hostile or broken terminal
  // might answer.
  std::optional<std::string> cursorReply;
};

struct FaultLaunch {
  std::string executable;
  std::vector<std::string> arguments;
  // Applied over the test's environment, from which TERM, COLORTERM and NO_COLOR are removed.
  std::vector<e2e::EnvironmentSetting> environment;
  InputSource input = InputSource::Terminal;
  std::string inputFile;
  OutputTarget output = OutputTarget::Terminal;
  std::string outputFile;
  std::size_t pipeReaderBytes = 100;
  Placement placement = Placement::SessionLeader;
  TerminalReplies replies;
  int rows = 25;
  int columns = 80;
};

class FaultTerminal {
 public:
  explicit FaultTerminal(FaultLaunch launch);
  FaultTerminal(const FaultTerminal&) = delete;
  FaultTerminal& operator=(const FaultTerminal&) = delete;
  ~FaultTerminal();

  void type(std::string_view bytes);
  // On the other terminal of InputSource::OtherTerminal.
  void typeOnOtherTerminal(std::string_view bytes);
  // To the program; for the jobs to its whole process group, as the terminal's Ctrl+Z would.
  void sendSignal(int signal);
  // For a BackgroundJob: the shell makes it the terminal's foreground job and continues it.
  void bringToForeground();
  // Closes the terminal's side: the program's side hangs up.
  void hangUp();

  bool waitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = faultTimeout);
  bool waitForTextInRow(int row, std::string_view text,
                        std::chrono::milliseconds timeout = faultTimeout);
  // Until the program (or, for the jobs, the shell after the program) has ended and all it
  // wrote is taken in. For the jobs, the program's own status, as the shell saw it.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout = faultTimeout);

  [[nodiscard]] std::string rowText(int row) const;
  [[nodiscard]] std::string screenDump() const;
  [[nodiscard]] bool cursorVisible() const { return cursorVisible_; }
  [[nodiscard]] bool penIsReset() const;
  [[nodiscard]] std::optional<bool> privateMode(int mode) const;
  // Pushes of the keyboard protocol (ESC [ > flags u) not yet popped (ESC [ < n u).
  [[nodiscard]] int keyboardProtocolDepth() const { return keyboardDepth_; }
  [[nodiscard]] int queriesSeen() const { return queriesSeen_; }

  [[nodiscard]] const termios& settingsAtStart() const { return settingsAtStart_; }
  [[nodiscard]] termios settingsNow() const;
  // What is not as a program that has ended (or stopped) must leave the terminal: settings
  // as at the start, cursor shown, autowrap on, attributes reset, keyboard protocol popped.
  [[nodiscard]] std::vector<std::string> givenBackProblems() const;

  [[nodiscard]] const std::string& transcript() const { return transcript_; }
  [[nodiscard]] const std::string& standardError() const { return standardError_; }
  // What the pipe's reader took before it went, for OutputTarget::PipeReaderGoes.
  [[nodiscard]] const std::string& pipeRead() const { return pipeRead_; }
  // What reached the other terminal of OutputTarget::OtherTerminal, byte for byte (it is in
  // raw mode: no translation of line ends).
  [[nodiscard]] const std::string& otherTerminalRead() const { return otherTerminalRead_; }
  // The program's process: for the jobs the shell's child, once the shell has started it
  // (-1 before).
  [[nodiscard]] pid_t programPid() const;

 private:
  struct Emulator;
  bool pump(std::chrono::milliseconds timeout);
  void feed(std::string_view bytes);
  void answerQueries();
  void track(std::string_view bytes);
  void reapIfEnded();
  [[nodiscard]] bool finished() const;
  [[nodiscard]] bool isJob() const;

  FaultLaunch launch_;
  std::unique_ptr<Emulator> emulator_;
  int master_ = -1;
  int errorPipe_ = -1;
  int outputPipe_ = -1;     // the reader's end, for PipeReaderGoes
  int otherTerminal_ = -1;  // the terminal's side of the other terminal
  pid_t pid_ = -1;
  bool masterClosed_ = false;
  // After the program's side was found closed: when to look at it again.
  std::chrono::steady_clock::time_point masterRestsUntil_{};
  bool hungUp_ = false;
  std::optional<ExitStatus> exitStatus_;
  termios settingsAtStart_{};
  std::string transcript_;
  std::string standardError_;
  std::string pipeRead_;
  std::string otherTerminalRead_;
  std::size_t answeredUpTo_ = 0;
  int queriesSeen_ = 0;
  bool cursorVisible_ = true;
  int keyboardDepth_ = 0;
  std::vector<std::pair<int, bool>> privateModes_;
  std::string sequence_;
  int parseState_ = 0;
  mutable pid_t programPid_ = -1;
};

// Whether the process is stopped (state T in /proc), as after SIGTSTP.
bool isStopped(pid_t pid);

}  // namespace veldran::fault
