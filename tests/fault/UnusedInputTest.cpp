// Redirected input belongs to whoever reads it next: the program takes no byte past the last
// one the quiz used, whichever way it ends. `{ veldran > /dev/null; cat; } < file` leaves cat
// the rest. From a file it may read ahead, and seeks back to the first unused byte at its
// end; from a pipe or a terminal it reads no more than it uses.
//
// To end the program in the middle of its input at a known place, its output is a small pipe
// the test does not empty: the quiz stops, its output full, a few questions in. What it wrote
// up to there tells how many answers it has taken.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "FaultCases.h"
#include "support/Pty.h"

namespace veldran::fault {
namespace {

using Clock = std::chrono::steady_clock;

enum class Source {
  File,
  Pipe,      // all of the input is in the pipe before the program starts
  SlowPipe,  // the input comes a byte at a time, each after the one before was taken
  Terminal,
};

enum class Ending {
  Farewell,   // the answers and the key of the score page, with more bytes behind them
  InputEnds,  // the input ends before the quiz does
  Break,      // SIGINT, the break, while the quiz waits for its output
  Terminate,  // SIGTERM then
  HangUp,     // SIGHUP then
};

// Thirteen answers and the key of the score page, then bytes that belong to the next reader.
const std::string answersAndRest = std::string(fullMarks) + std::string(anyKey) + "REST\n";
constexpr std::string_view chooseLine = "Choose a, b or c:\r\n";

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The answers (one byte each) the quiz had taken when its output was cut off here: it takes
// question n's answer right after writing question n's "Choose" line.
std::size_t answersTakenBefore(std::string_view output) {
  return occurrences(output, chooseLine);
}

// The same for a break: it is acted on at the start of a step, and the step after the
// "Choose" line is the one that would take the answer.
std::size_t answersTakenBeforeBreak(std::string_view output) {
  const std::size_t notice = output.rfind("*Break*");
  if (notice == std::string_view::npos) return std::string_view::npos;
  const std::string_view before = output.substr(0, notice);
  const std::size_t count = occurrences(before, chooseLine);
  return before.ends_with(chooseLine) ? count - 1 : count;
}

struct Outcome {
  std::string output;
  e2e::ExitStatus status;
  std::string rest;  // what the next reader of the input gets
};

class StalledRun {
 public:
  StalledRun(Source source, std::string_view input) : source_(source) {
    openInput(input);
    std::array<int, 2> output{};
    if (pipe2(output.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    outputRead_ = output[0];
    // The smallest pipe there is, so that the quiz fills it a few questions in.
    fcntl(outputRead_, F_SETPIPE_SZ, 4096);
    capacity_ = fcntl(outputRead_, F_GETPIPE_SZ);

    std::vector<std::string> environment = pty::environmentWith({});
    std::vector<std::string> arguments{quizExecutable()};
    std::vector<char*> envp = pty::pointersTo(environment);
    std::vector<char*> argv = pty::pointersTo(arguments);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      pty::resetSignalsAndLimits();
      pty::startSession(-1);  // no controlling terminal: both streams are plain devices
      dup2(programInput_, STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      const int nothing = open("/dev/null", O_WRONLY);
      dup2(nothing, STDERR_FILENO);
      pty::closeDescriptorsFrom(3);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(output[1]);
    if (programInput_ != nextReader_) close(programInput_);
  }
  StalledRun(const StalledRun&) = delete;
  StalledRun& operator=(const StalledRun&) = delete;
  ~StalledRun() {
    stopWriting_ = true;
    if (slowWriter_.joinable()) slowWriter_.join();
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {outputRead_, nextReader_, terminal_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Until the output is full and the quiz waits for room in it.
  bool waitUntilStalled() {
    const auto deadline = Clock::now() + faultTimeout;
    while (Clock::now() < deadline) {
      int queued = 0;
      ioctl(outputRead_, FIONREAD, &queued);
      // Full: the program sleeps in its write, which the pipe has no room for. A gathered
      // write of a screen goes in whole pages, so the pipe may stop short of its capacity.
      if (queued > 0 && mainThreadWaitsToWrite()) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  void signal(int number) const { kill(pid_, number); }

  enum class Drain {
    Freely,
    // A little at a time, so that the quiz, held up by its output, goes on slowly enough to
    // take the signal before its input runs out.
    Slowly,
    // Only once the program has ended: its output stays full and holds it where it is.
    AfterTheEnd,
  };

  // Takes in all the program writes until it ends, then what is left of its input.
  std::optional<Outcome> finish(Drain drain) {
    Outcome outcome;
    const auto deadline = Clock::now() + faultTimeout;
    if (drain == Drain::AfterTheEnd) {
      while (!ended()) {
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
      }
    }
    const std::size_t step = drain == Drain::Slowly ? 256 : 4096;
    for (;;) {
      std::array<char, 4096> buffer{};
      pollfd pfd{outputRead_, POLLIN, 0};
      if (poll(&pfd, 1, 50) > 0) {
        const ssize_t got = read(outputRead_, buffer.data(), step);
        if (got <= 0) break;  // the program has ended
        outcome.output.append(buffer.data(), static_cast<std::size_t>(got));
        if (drain == Drain::Slowly) std::this_thread::sleep_for(30ms);
      }
      if (Clock::now() > deadline) return std::nullopt;
    }
    while (!ended()) {
      if (Clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
    outcome.status = *status_;
    // A slow input's writer now writes the rest at once, for the next reader.
    stopWriting_ = true;
    if (slowWriter_.joinable()) slowWriter_.join();
    outcome.rest = readRest();
    return outcome;
  }

 private:
  void openInput(std::string_view input) {
    switch (source_) {
      case Source::File: {
        path_ = std::make_unique<e2e::TemporaryFile>(input);
        // The program's descriptor and the test's share one open file: its offset is the
        // next reader's.
        programInput_ = nextReader_ = open(path_->path().c_str(), O_RDONLY | O_CLOEXEC);
        break;
      }
      case Source::Pipe: {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pty::writeAll(ends[1], input);
        close(ends[1]);
        programInput_ = nextReader_ = ends[0];
        break;
      }
      case Source::SlowPipe: {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        programInput_ = nextReader_ = ends[0];
        slowWriter_ = std::thread([this, input = std::string(input), writer = ends[1]] {
          for (const char byte : input) {
            // Only once the pipe is empty again, while the program runs: it waits for every
            // byte.
            for (int queued = 1; queued != 0 && !stopWriting_;) {
              std::this_thread::sleep_for(2ms);
              ioctl(writer, FIONREAD, &queued);
            }
            pty::writeAll(writer, std::string_view(&byte, 1));
          }
          close(writer);
        });
        break;
      }
      case Source::Terminal: {
        const pty::PseudoTerminal terminal = pty::openPseudoTerminal(25, 80);
        termios raw{};
        tcgetattr(terminal.slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(terminal.slave, TCSANOW, &raw);
        pty::writeAll(terminal.master, input);
        terminal_ = terminal.master;
        programInput_ = nextReader_ = terminal.slave;
        break;
      }
    }
  }

  bool ended() {
    if (status_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = e2e::ExitStatus::fromWaitStatus(status);
    return true;
  }

  // What the next reader gets; the program has ended, so nothing more arrives.
  std::string readRest() const {
    fcntl(nextReader_, F_SETFL, fcntl(nextReader_, F_GETFL) | O_NONBLOCK);
    std::string rest;
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t got = read(nextReader_, buffer.data(), buffer.size());
      if (got <= 0) return rest;
      rest.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }

  // The main thread is the only one that writes the output; with the output full it sleeps
  // in that write.
  [[nodiscard]] bool mainThreadSleeps() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(") ");
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
  }

  // Sleeping in the kernel's write to a pipe, as its wait channel says.
  [[nodiscard]] bool mainThreadWaitsToWrite() const {
    if (!mainThreadSleeps()) return false;
    std::ifstream wchan("/proc/" + std::to_string(pid_) + "/wchan");
    std::string channel;
    std::getline(wchan, channel);
    return channel.ends_with("pipe_write");
  }

  Source source_;
  std::unique_ptr<e2e::TemporaryFile> path_;
  int programInput_ = -1;
  int nextReader_ = -1;
  int terminal_ = -1;
  int outputRead_ = -1;
  int capacity_ = 0;
  pid_t pid_ = -1;
  std::optional<e2e::ExitStatus> status_;
  std::atomic<bool> stopWriting_{false};
  std::thread slowWriter_;
};

struct UnusedInputCase {
  const char* name;
  Source source;
  Ending ending;
  friend void PrintTo(const UnusedInputCase& c, std::ostream* out) { *out << c.name; }
};

class UnusedInput : public ::testing::TestWithParam<UnusedInputCase> {};

TEST_P(UnusedInput, IsLeftForTheNextReader) {
  const UnusedInputCase& c = GetParam();
  const std::string input =
      c.ending == Ending::InputEnds ? std::string(fullMarks.substr(0, 4)) : answersAndRest;
  StalledRun run(c.source, input);
  int signal = 0;
  StalledRun::Drain drain = StalledRun::Drain::Freely;
  if (c.ending == Ending::Break) {
    signal = SIGINT;
    drain = StalledRun::Drain::Slowly;
  } else if (c.ending == Ending::Terminate || c.ending == Ending::HangUp) {
    signal = c.ending == Ending::Terminate ? SIGTERM : SIGHUP;
    drain = StalledRun::Drain::AfterTheEnd;
  }
  if (signal != 0) {
    ASSERT_TRUE(run.waitUntilStalled()) << "the quiz did not stop at its full output";
    run.signal(signal);
  }
  const std::optional<Outcome> outcome = run.finish(drain);
  ASSERT_TRUE(outcome.has_value()) << "the program did not end";

  std::size_t used = 0;
  switch (c.ending) {
    case Ending::Farewell:
      EXPECT_EQ(outcome->status, exitedWith(0));
      used = fullMarks.size() + anyKey.size();
      break;
    case Ending::InputEnds:
      EXPECT_EQ(outcome->status, exitedWith(0));
      used = input.size();
      break;
    case Ending::Break:
      EXPECT_EQ(outcome->status, exitedWith(0));
      used = answersTakenBeforeBreak(outcome->output);
      ASSERT_LE(used, fullMarks.size()) << outcome->output;
      break;
    case Ending::Terminate:
    case Ending::HangUp:
      EXPECT_EQ(outcome->status, killedBy(signal));
      used = answersTakenBefore(outcome->output);
      break;
  }
  // What the quiz wrote is what it writes for the bytes it used, and the rest is left.
  EXPECT_TRUE(reference::expectedTranscript(input.substr(0, used))
                  .starts_with(outcome->output.substr(0, outcome->output.rfind("*Break*"))))
      << outcome->output;
  EXPECT_EQ(outcome->rest, input.substr(used)) << used << " bytes used";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, UnusedInput,
    ::testing::Values(UnusedInputCase{"FileFarewell", Source::File, Ending::Farewell},
                      UnusedInputCase{"FileInputEnds", Source::File, Ending::InputEnds},
                      UnusedInputCase{"FileBreak", Source::File, Ending::Break},
                      UnusedInputCase{"FileTerminate", Source::File, Ending::Terminate},
                      UnusedInputCase{"FileHangUp", Source::File, Ending::HangUp},
                      UnusedInputCase{"PipeFarewell", Source::Pipe, Ending::Farewell},
                      UnusedInputCase{"PipeBreak", Source::Pipe, Ending::Break},
                      UnusedInputCase{"PipeTerminate", Source::Pipe, Ending::Terminate},
                      UnusedInputCase{"SlowPipeFarewell", Source::SlowPipe, Ending::Farewell},
                      UnusedInputCase{"TerminalFarewell", Source::Terminal, Ending::Farewell},
                      UnusedInputCase{"TerminalBreak", Source::Terminal, Ending::Break},
                      UnusedInputCase{"TerminalTerminate", Source::Terminal, Ending::Terminate}),
    [](const auto& info) { return std::string(info.param.name); });

// The shell's own way of handing one input to two programs in turn.
TEST(UnusedInput, IsWhatCatGetsAfterTheQuizInAShell) {
  if (access("/bin/sh", X_OK) != 0) GTEST_SKIP() << "no /bin/sh";
  struct ShellCase {
    const char* name;
    const char* script;
  };
  const e2e::TemporaryFile input(answersAndRest);
  const e2e::TemporaryFile rest("");
  for (const ShellCase& c : {
           ShellCase{"file", R"({ "$0" > /dev/null; cat > "$1"; } < "$2")"},
           ShellCase{"pipe", R"(cat "$2" | { "$0" > /dev/null; cat > "$1"; })"},
       }) {
    SCOPED_TRACE(c.name);
    const std::optional<e2e::DetachedRun> run =
        e2e::runDetached({"/bin/sh",
                          {"-c", c.script, quizExecutable(), rest.path(), input.path()},
                          {},
                          "/dev/null"});
    ASSERT_TRUE(run.has_value()) << "the shell did not end";
    EXPECT_EQ(run->status, exitedWith(0)) << run->standardError;
    std::ifstream file(rest.path(), std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "REST\n");
  }
}

}  // namespace
}  // namespace veldran::fault
