#pragma once
// One program in one pseudo-terminal, for every harness that drives the real program as a
// terminal would: the end-to-end and fault tests (which read the terminal back through an
// emulator) and the benchmarks' figures (which time the raw bytes). The session starts the
// program with its streams where the launch puts them, types into the terminal, sends
// signals, reads everything the program writes (the terminal, a pipe, another terminal,
// standard error), answers the start-up queries when told to, and reaps the program.
//
// Single-threaded: the program's output is taken in only while the caller waits (pump,
// waitUntil, readUntilQuiet, ...).

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/Pty.h"

namespace veldran::pty {

using Clock = std::chrono::steady_clock;

struct ExitStatus {
  bool exited = false;  // ended by exit(), with code
  int code = 0;
  bool signaled = false;  // ended by a signal
  int signal = 0;

  static ExitStatus fromWaitStatus(int status);
  [[nodiscard]] bool exitedWith(int expected) const { return exited && code == expected; }
  [[nodiscard]] bool killedBy(int expected) const { return signaled && signal == expected; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

enum class InputSource {
  Terminal,
  Closed,  // started with descriptor 0 closed, as by `<&-`
  File,
  // Another terminal than the controlling one, as `< /dev/pts/N` (typeOnOtherTerminal).
  OtherTerminal,
};

enum class OutputTarget {
  Terminal,
  Closed,   // started with descriptor 1 closed, as by `>&-`
  DevFull,  // every write fails with "no space left"
  File,
  // A pipe the session reads (pipeRead): all of it, or pipeReaderBytes and then the reader
  // goes away, as `| head -c N`.
  Pipe,
  // Another terminal than the controlling one, as `> /dev/pts/N` (otherTerminalRead).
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

// What the session answers to the program's start-up queries, as a terminal would.
struct TerminalReplies {
  bool deviceAttributes = true;   // to ESC [ c
  bool keyboardProtocol = false;  // to ESC [ ? u: a terminal with the kitty keyboard protocol
  // Sent to the report of the colours in force (ESC P $ q m ESC \), when given: what a
  // terminal of exact colours, of palette ones, or a broken or hostile one answers.
  std::optional<std::string> colorReport;
};

// A limit the program starts under, as `ulimit` or `prlimit` sets it.
struct ResourceLimit {
  int resource;  // RLIMIT_...
  rlim_t value;  // soft and hard
};

struct Launch {
  std::vector<std::string> argv;  // the program first
  // Applied over the caller's environment, from which removedVariables are taken out first.
  std::vector<EnvironmentSetting> environment;
  std::vector<std::string_view> removedVariables;
  int rows = 25;
  int columns = 80;
  InputSource input = InputSource::Terminal;
  std::string inputFile;
  OutputTarget output = OutputTarget::Terminal;
  std::string outputFile;
  std::optional<std::size_t> pipeReaderBytes;
  // Standard error goes to a pipe by default, so that a sanitizer report neither lands on the
  // terminal under test nor gets lost (standardError()).
  bool standardErrorToTerminal = false;
  Placement placement = Placement::SessionLeader;
  // Nothing: the session answers no query itself (an emulator behind it may).
  std::optional<TerminalReplies> replies;
  // Applied to the program alone, just before it starts.
  std::vector<ResourceLimit> limits;
  // The user the program runs as, when given, with that number for its group: root is exempt
  // from some limits (RLIMIT_NPROC).
  std::optional<uid_t> user;
  // A shell takes the terminal back once the program has ended (or stopped): the session keeps
  // the program's side open itself, so that what the terminal sends after the program gave it
  // back stays there for the shell (leftForTheShell).
  bool shellAfterwards = false;
};

class Session {
 public:
  // Starts the program; throws std::runtime_error when the terminal or the process cannot be
  // made.
  explicit Session(Launch launch);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Kills a program still running, with everything in its session.
  ~Session();

  // --- Driving the program.
  // Bytes as the keyboard sends them: "a", "\x1b[A", "\x1c" (Ctrl+\).
  void type(std::string_view bytes);
  void type(char key) { type(std::string_view(&key, 1)); }
  void typeOnOtherTerminal(std::string_view bytes);
  // To the program; for the jobs to its whole process group, as the terminal's Ctrl+Z would.
  void sendSignal(int signal);
  // For a BackgroundJob: the shell makes it the terminal's foreground job and continues it.
  void bringToForeground();
  // Closes the terminal's side: the program's side hangs up.
  void hangUp();
  // Writes to the terminal as another program on it would (a shell while this one is
  // stopped), through the program's side: the bytes come back like the program's own.
  void writeAsAnotherProgram(std::string_view bytes);
  void changeSettings(const termios& settings);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  void resize(int rows, int columns);
  // Lowers a limit of the running program, as `prlimit --pid` does. False when it failed.
  bool lowerLimit(int resource, rlim_t value);
  // The terminal stops taking in what the program writes, so that its buffer fills and the
  // program's writes block; and takes it in again.
  void stopReading() { readingStopped_ = true; }
  void readAgain() { readingStopped_ = false; }

  // --- Taking in the output.
  // Called with every piece the program writes to the terminal, as it is read.
  std::function<void(std::string_view)> onTerminalOutput;
  // Reads what the program has written anywhere, waiting at most timeout for the first
  // bytes; true when it read any.
  bool pump(std::chrono::milliseconds timeout);
  // Takes in output until the condition holds; false when the time runs out or the program
  // has ended without it.
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
  // Until the program has ended and all it wrote has been read.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);
  // Takes in whatever output is there right now without waiting for more.
  void takeOutput();
  // The terminal alone, for timing: reads until nothing arrives for the quiet period (or the
  // program closes the terminal); the bytes read.
  std::string readUntilQuiet(std::chrono::milliseconds quiet);
  // The terminal alone: reads exactly count bytes; false when they do not come within the
  // time-out or more came. lastByte is when the read that brought the last byte returned.
  bool readExactly(std::size_t count, Clock::time_point& lastByte,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits for the session's first process to end, without reading anything more; its
  // resource use.
  const rusage& reap();

  // --- Records.
  [[nodiscard]] Clock::time_point startTime() const { return startTime_; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  // The program's process: for the jobs the shell's child, once the shell has started it
  // (-1 before).
  [[nodiscard]] pid_t programPid() const;
  [[nodiscard]] std::optional<ExitStatus> exitStatus() const { return exitStatus_; }
  // The resources the session's first process used, once it has been reaped.
  [[nodiscard]] const rusage& usage() const { return usage_; }
  [[nodiscard]] bool finished() const;
  // Every byte the program wrote to the terminal, in order.
  [[nodiscard]] const std::string& transcript() const { return transcript_; }
  [[nodiscard]] const std::string& standardError() const { return standardError_; }
  [[nodiscard]] const std::string& pipeRead() const { return pipeRead_; }
  // What reached the other terminal, byte for byte (it is in raw mode).
  [[nodiscard]] const std::string& otherTerminalRead() const { return otherTerminalRead_; }
  [[nodiscard]] int queriesSeen() const { return queriesSeen_; }
  // Whether the program has asked for the device attributes, its last start-up question.
  [[nodiscard]] bool questionsAsked() const { return attributesAsked_; }
  // The terminal's settings as the session set them before the program started.
  [[nodiscard]] const termios& settingsAtStart() const { return settingsAtStart_; }
  // Its settings now (read through the terminal's side: on Linux that reaches the terminal's
  // own settings, also after the program has closed its side).
  [[nodiscard]] termios settingsNow() const;
  // With Launch::shellAfterwards: what the shell would read now, taken without waiting and
  // without a line end (the settings are put back as they were).
  [[nodiscard]] std::string leftForTheShell();

 private:
  struct Descriptors;
  Descriptors openStreams(int slave, int otherSlave, std::vector<int>& toClose);
  void start(int slave, const Descriptors& fds);
  [[noreturn]] void runStandInShell(int slave, const Descriptors& fds, char** argv, char** envp);
  [[noreturn]] void runOrphanedJob(const Descriptors& fds, char** argv, char** envp);
  void reapOrphanedJob();
  [[nodiscard]] bool isJob() const;
  std::size_t readTerminal(std::chrono::milliseconds timeout);
  void takeTerminalBytes(std::string_view bytes);
  void readPipe(int& fd, std::string& into, std::size_t limit);
  void readOtherTerminal();
  void answerQueries();
  void reapIfEnded(bool block = false);
  void takeLastOutput();

  Launch launch_;
  Clock::time_point startTime_;
  int master_ = -1;
  int errorPipe_ = -1;
  int outputPipe_ = -1;
  int otherTerminal_ = -1;  // the terminal's side of the other terminal
  int shellSide_ = -1;      // the program's side, kept open for the shell afterwards
  pid_t pid_ = -1;
  mutable pid_t programPid_ = -1;
  bool masterClosed_ = false;
  bool hungUp_ = false;
  bool readingStopped_ = false;
  // After the program's side was found closed: when to look at it again.
  Clock::time_point masterRestsUntil_{};
  std::optional<ExitStatus> exitStatus_;
  rusage usage_{};
  termios settingsAtStart_{};
  std::string transcript_;
  std::string standardError_;
  std::string pipeRead_;
  std::string otherTerminalRead_;
  std::size_t answeredUpTo_ = 0;
  int queriesSeen_ = 0;
  bool attributesAsked_ = false;
  Clock::time_point lastRead_;  // when the last read of the terminal returned
};

// Whether the process is stopped (state T in /proc), as after SIGTSTP.
bool isStopped(pid_t pid);
// Whether the process has ended (a zombie not yet reaped, or gone).
bool hasEnded(pid_t pid);
// Whether the process sits in a wait for its terminal to take more output: a poll of one
// descriptor for writing without a timeout, which the program's event wait never is.
bool isBlockedWriting(pid_t pid);
// Whether the process sleeps in a poll of several descriptors without a timeout: an event loop
// that waits with nothing held back and no deadline.
bool waitsWithoutDeadline(pid_t pid);

// Field by field, what differs between two terminal settings, one readable line each;
// empty when they are the same.
std::vector<std::string> termiosDifferences(const termios& before, const termios& after);

}  // namespace veldran::pty
