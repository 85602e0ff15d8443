// Signals that the parent left ignored stay ignored: `nohup` ignores the hang-up, a shell
// without job control ignores interrupt and quit for its background jobs, and `trap ''`
// ignores what it names. A real shell starts the program with both streams redirected, its
// input a fifo that the test writes; the signal comes while the quiz waits for its first
// answer, and the answers after it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

const std::string answers = std::string(fullMarks) + std::string(anyKey);

struct InheritedCase {
  const char* name;
  // How the shell starts the program in the background; "$0" is the program, "$1" the fifo
  // and "$2" the output file.
  const char* start;
  int signal;
  bool ignored;  // the shell leaves the signal ignored for the program
  friend void PrintTo(const InheritedCase& c, std::ostream* out) { *out << c.name; }
};

// A scratch folder with the fifo and the output file in it.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/veldran-inherited-XXXXXX";
    if (mkdtemp(pattern) != nullptr) folder_ = pattern;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    unlink(fifo().c_str());
    unlink(output().c_str());
    rmdir(folder_.c_str());
  }
  [[nodiscard]] bool made() const { return !folder_.empty(); }
  [[nodiscard]] std::string fifo() const { return folder_ + "/input"; }
  [[nodiscard]] std::string output() const { return folder_ + "/output"; }

 private:
  std::string folder_;
};

// The shell, with its standard output a pipe: it prints the program's process id, then, once
// the program has ended, its status as the shell sees it.
struct Shell {
  pid_t pid = -1;
  int report = -1;

  Shell(const std::string& start, const std::string& program, const Scratch& scratch) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    const std::string script = start + " & echo $!; wait $!; echo $?";
    pid = fork();
    if (pid == 0) {
      // Whatever the tests were started with, the shell starts from the defaults.
      for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) std::signal(signal, SIG_DFL);
      dup2(ends[1], STDOUT_FILENO);
      execl("/bin/sh", "sh", "-c", script.c_str(), program.c_str(), scratch.fifo().c_str(),
            scratch.output().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    report = ends[0];
  }
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell() {
    if (report >= 0) close(report);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // The next line the shell prints; nothing once it has ended.
  std::optional<std::string> line() {
    std::string text;
    char character = 0;
    for (;;) {
      const ssize_t count = read(report, &character, 1);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return std::nullopt;
      if (character == '\n') return text;
      text.push_back(character);
    }
  }
};

bool waitForText(const std::string& path, std::string_view text) {
  const auto giveUp = std::chrono::steady_clock::now() + faultTimeout;
  while (fileText(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class InheritedSignal : public ::testing::TestWithParam<InheritedCase> {};

TEST_P(InheritedSignal, StaysIgnoredWhenTheParentLeftItIgnored) {
  const InheritedCase& c = GetParam();
  const Scratch scratch;
  ASSERT_TRUE(scratch.made());
  ASSERT_EQ(mkfifo(scratch.fifo().c_str(), 0600), 0);
  Shell shell(c.start, quizExecutable(), scratch);
  ASSERT_GE(shell.report, 0);
  const std::optional<std::string> programPid = shell.line();
  ASSERT_TRUE(programPid.has_value());
  // Opening the fifo waits until the program's shell has opened it for reading.
  const int answersFd = open(scratch.fifo().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(answersFd, 0);
  ASSERT_TRUE(waitForText(scratch.output(), "Choose a, b or c:")) << fileText(scratch.output());

  ASSERT_EQ(kill(std::stoi(*programPid), c.signal), 0);
  // Whatever the signal did, it did before the answers arrive: the program was waiting. A
  // program that the signal ended has left the fifo without a reader.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  const ssize_t written = write(answersFd, answers.data(), answers.size());
  std::signal(SIGPIPE, previous);
  close(answersFd);
  const std::optional<std::string> status = shell.line();
  ASSERT_TRUE(status.has_value());

  if (c.ignored) {
    EXPECT_EQ(*status, "0");
    EXPECT_EQ(written, static_cast<ssize_t>(answers.size()));
    EXPECT_EQ(fileText(scratch.output()), reference::expectedTranscript(answers));
  } else {
    EXPECT_EQ(*status, std::to_string(128 + c.signal));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, InheritedSignal,
    ::testing::Values(
        InheritedCase{"NohupHangUp", R"(nohup "$0" < "$1" > "$2" 2>/dev/null)", SIGHUP, true},
        InheritedCase{"BackgroundJobInterrupt", R"("$0" < "$1" > "$2")", SIGINT, true},
        InheritedCase{"BackgroundJobQuit", R"("$0" < "$1" > "$2")", SIGQUIT, true},
        InheritedCase{"TrappedTerminate", R"(trap '' TERM; "$0" < "$1" > "$2")", SIGTERM, true},
        // The same background job, with signals that nothing ignored: they still end it.
        InheritedCase{"BackgroundJobHangUp", R"("$0" < "$1" > "$2")", SIGHUP, false},
        InheritedCase{"BackgroundJobTerminate", R"("$0" < "$1" > "$2")", SIGTERM, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::fault
