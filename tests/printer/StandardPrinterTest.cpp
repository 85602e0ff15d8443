#include "platform/linux/StandardPrinter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PrinterMachine.h"
#include "PrivateCups.h"
#include "platform/linux/CupsPrinter.h"
#include "platform/linux/DevicePrinter.h"

extern char** environ;

namespace veldran::platform {
namespace {

namespace message = console::message;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(StandardPrinter, PrinterWithAPathIsADeviceUnlessLpdestNamesADestination) {
  struct Case {
    const char* lpdest;
    const char* printer;
    bool device;
  };
  for (const Case& c : {
           Case{nullptr, "/dev/usb/lp0", true},
           Case{"", "/dev/usb/lp0", true},
           Case{"office", "/dev/usb/lp0", false},
           Case{nullptr, "office", false},
           Case{nullptr, "dev/usb/lp0", false},
           Case{nullptr, "", false},
           Case{nullptr, nullptr, false},
           Case{"office", nullptr, false},
       }) {
    SCOPED_TRACE(std::string(c.lpdest ? c.lpdest : "(unset)") + " " +
                 (c.printer ? c.printer : "(unset)"));
    const std::unique_ptr<console::Printer> printer =
        makeStandardPrinter(c.lpdest, c.printer, testing::realClock);
    EXPECT_EQ(dynamic_cast<DevicePrinter*>(printer.get()) != nullptr, c.device);
    EXPECT_EQ(dynamic_cast<CupsPrinter*>(printer.get()) != nullptr, !c.device);
  }
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct ProgramRun {
  std::string output;
  std::string errors;
  std::string terminal;  // every byte the program wrote to its terminal
  int status = -1;
  int signal = 0;  // the signal that ended it, if one did
};

// A value of the environment that stands for the path of the program's own terminal, which
// is known only once the run has opened it.
constexpr std::string_view itsTerminal = "<its terminal>";

// Runs the built program the way a user at a terminal with redirected standard input and
// output does: the terminal (a pseudo-terminal the test holds) is its controlling terminal and
// gives the keys, the answers come through a pipe, the texts go into a file. The test presses
// the printer-echo key (Ctrl+^, p) once the program has the terminal, then answers a question
// at a time until the program ends.
// beforeStart, when given, learns the path of the terminal before the program starts. With
// an ending signal, the test sends it after three answers, while the program waits for the
// fourth, and answers no more. beforeAnswer, when given, is called with each answer's number
// (0 for the first) before it is written; started, with the program's process id once it has
// started.
ProgramRun runProgramWithEcho(const fs::path& folder, const std::map<std::string, std::string>& set,
                              const std::function<void(const std::string&)>& beforeStart = {},
                              int endingSignal = 0,
                              const std::function<void(int)>& beforeAnswer = {},
                              const std::function<void(pid_t)>& started = {}) {
  ProgramRun run;
  signal(SIGPIPE, SIG_IGN);  // answers written after the program ended go nowhere
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  std::array<char, 64> terminalName{};
  EXPECT_EQ(ptsname_r(master, terminalName.data(), terminalName.size()), 0);
  if (beforeStart) beforeStart(terminalName.data());
  std::array<int, 2> answers{};
  EXPECT_EQ(pipe2(answers.data(), O_CLOEXEC), 0);
  const fs::path outputPath = folder / "output";
  const fs::path errorsPath = folder / "errors";

  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    if (!set.contains(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : set) {
    environment.push_back(name + "=" + (value == itsTerminal ? terminalName.data() : value));
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(VELDRAN_EXECUTABLE), nullptr};

  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int terminal = open(terminalName.data(), O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(126);
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output < 0 || errors < 0) _exit(126);
    dup2(answers[0], STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  EXPECT_GT(child, 0);
  close(answers[0]);
  if (started) started(child);

  // The terminal's side of the test: reads what the program draws, answers its start-up
  // queries, and says when the program has taken the terminal.
  std::atomic<bool> started = false;
  std::atomic<bool> stop = false;
  std::string terminalSeen;
  std::thread terminal([&] {
    std::string& seen = terminalSeen;
    while (!stop) {
      pollfd pfd{master, POLLIN, 0};
      if (poll(&pfd, 1, 50) <= 0) continue;
      std::array<char, 4096> buffer{};
      const ssize_t count = read(master, buffer.data(), buffer.size());
      if (count <= 0) break;  // the program has gone and the terminal with it
      seen.append(buffer.data(), static_cast<std::size_t>(count));
      if (!started && seen.find("\x1b[c") != std::string::npos) {
        const std::string_view reply = "\x1b[1;1R\x1b[?62c";
        EXPECT_EQ(write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
        started = true;
      }
    }
  });

  // Generous deadlines, against a hang only.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!started && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(started) << "the program did not take the terminal";
  const std::string_view echoKey = "\x1ep";
  EXPECT_EQ(write(master, echoKey.data(), echoKey.size()), 2);
  int status = 0;
  bool ended = false;
  for (int answer = 0; answer < 40 && !ended; ++answer) {
    std::this_thread::sleep_for(100ms);
    if (endingSignal != 0 && answer == 3) {
      kill(child, endingSignal);
      break;
    }
    if (beforeAnswer) beforeAnswer(answer);
    [[maybe_unused]] const ssize_t written = write(answers[1], "a", 1);
    ended = waitpid(child, &status, WNOHANG) == child;
  }
  close(answers[1]);  // the input ends: so does the program, if it is still on
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  if (!ended) {
    ADD_FAILURE() << "the program did not end";
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  stop = true;
  terminal.join();
  close(master);
  run.terminal = terminalSeen;
  run.output = readFile(outputPath);
  run.errors = readFile(errorsPath);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

// The whole program, its printer a device that is always full.
TEST(StandardPrinter, TheProgramReportsItsDevicePrintersFailure) {
  const testing::TemporaryFolder folder;
  const ProgramRun run =
      runProgramWithEcho(folder.path(), {{"PRINTER", "/dev/full"}, {"TERM", "xterm"}});
  EXPECT_EQ(run.status, 1) << run.errors;  // the ending after a fatal report
  EXPECT_TRUE(std::regex_search(
      run.output,
      std::regex("\r\nOut of paper in line [0-9]+ of module VELDRAN  at address 1000:[0-9A-F]{4}"
                 "\r\n$")))
      << run.output << run.errors;
}

// The console's own terminal as the printer, by any name: the echo would write behind the
// renderer's back, so the echo's first character finds the device unavailable, and nothing of
// the quiz's texts (which go to the output file) reaches the terminal.
TEST(StandardPrinter, TheProgramRefusesItsOwnTerminalAsThePrinter) {
  const testing::TemporaryFolder folder;
  const fs::path link = folder.path() / "printer-link";
  for (const std::string_view printer :
       {std::string_view("/dev/tty"), itsTerminal, std::string_view(link.c_str())}) {
    SCOPED_TRACE(printer);
    fs::remove(link);
    const ProgramRun run = runProgramWithEcho(
        folder.path(), {{"PRINTER", std::string(printer)}, {"TERM", "xterm"}},
        [&](const std::string& terminalPath) { fs::create_symlink(terminalPath, link); });
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_TRUE(std::regex_search(
        run.output, std::regex("\r\nDevice unavailable in line [0-9]+ of module VELDRAN  at "
                               "address 1000:[0-9A-F]{4}\r\n$")))
        << run.output << run.errors;
    EXPECT_EQ(run.terminal.find("Question"), std::string::npos) << run.terminal;
  }
}

// The whole program, its printer the print server's queue: the job holds what the program
// wrote from the echo on, up to its end.
TEST(StandardPrinter, TheProgramPrintsItsEchoAsAJob) {
  testing::PrivateCups& cups = testing::PrivateCups::shared();
  cups.addCaptureQueue("program");
  const fs::path folder = cups.folder() / "queue-run";
  fs::create_directories(folder);
  const ProgramRun run = runProgramWithEcho(
      folder, {{"LPDEST", "program"}, {"CUPS_SERVER", cups.socketPath()}, {"TERM", "xterm"}});
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::vector<std::string> jobs = cups.capturedJobs("program");
  ASSERT_EQ(jobs.size(), 1U) << run.output << run.errors;
  EXPECT_FALSE(jobs[0].empty());
  EXPECT_TRUE(run.output.ends_with(jobs[0])) << run.output << "\n---\n" << jobs[0];
}

// Somebody else sends SIGURG all along, every 2 to 50 ms: the echo goes on as if nothing had
// come, and the job holds all of it.
TEST(StandardPrinter, TheProgramPrintsItsEchoWhateverUrgentSignalsOthersSend) {
  testing::PrivateCups& cups = testing::PrivateCups::shared();
  cups.addCaptureQueue("urgent-signals");
  const fs::path folder = cups.folder() / "urgent-signals-run";
  fs::create_directories(folder);
  std::atomic<bool> done = false;
  std::atomic<int> sent = 0;
  std::thread sender;
  const ProgramRun run = runProgramWithEcho(
      folder, {{"LPDEST", "urgent-signals"}, {"CUPS_SERVER", cups.socketPath()}, {"TERM", "xterm"}},
      {}, 0, {}, [&](pid_t program) {
        sender = std::thread([&, program] {
          std::minstd_rand random(28);
          while (!done && kill(program, SIGURG) == 0) {
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 49));
          }
        });
      });
  done = true;
  sender.join();
  EXPECT_GT(sent, 10);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  const std::vector<std::string> jobs = cups.capturedJobs("urgent-signals");
  ASSERT_EQ(jobs.size(), 1U) << run.output << run.errors;
  EXPECT_NE(jobs[0].find("Thanx for using this software!"), std::string::npos) << jobs[0];
  EXPECT_TRUE(run.output.ends_with(jobs[0])) << run.output << "\n---\n" << jobs[0];
}

// The print server stops before the farewell key: the ending cannot complete the job, says so
// on standard error and ends with status 1, the farewell screen's texts in the output and
// nothing after them.
TEST(StandardPrinter, TheProgramTellsOfAPrintoutItsEndingCouldNotComplete) {
  testing::PrivateCups& cups = testing::PrivateCups::shared();
  cups.addCaptureQueue("stopped-at-farewell");
  const fs::path folder = cups.folder() / "stopped-at-farewell-run";
  fs::create_directories(folder);
  constexpr int farewellKey = 13;  // thirteen answers, then the score page's key
  bool stopped = false;
  std::chrono::steady_clock::time_point farewellAt{};
  const ProgramRun run = runProgramWithEcho(
      folder,
      {{"LPDEST", "stopped-at-farewell"}, {"CUPS_SERVER", cups.socketPath()}, {"TERM", "xterm"}},
      {}, 0, [&](int answer) {
        if (answer != farewellKey) return;
        cups.stopServer();
        stopped = true;
        farewellAt = std::chrono::steady_clock::now();
      });
  if (stopped) cups.continueServer();
  // For the record only: the answers come every 100 ms, so the figure is to that.
  RecordProperty("farewell_key_to_exit_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - farewellAt)
                                      .count()));
  ASSERT_TRUE(stopped) << run.output << run.errors;
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_EQ(run.errors, "veldran: the printout was not completed: Device timeout\n");
  EXPECT_TRUE(run.output.ends_with("Thanx for using this software!\r\n")) << run.output;
}

// A signal that ends the program while the console waits for an answer (the usual case): the
// job is finished before the program ends by the signal, not left incoming for the server to
// abort a quarter of an hour later.
class EndingSignalDuringAJob : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalDuringAJob, FinishesTheJobFirst) {
  const int signal = GetParam();
  testing::PrivateCups& cups = testing::PrivateCups::shared();
  const std::string queue = std::string("signalled-") + sigabbrev_np(signal);
  cups.addCaptureQueue(queue);
  const fs::path folder = cups.folder() / (queue + "-run");
  fs::create_directories(folder);
  const ProgramRun run = runProgramWithEcho(
      folder, {{"LPDEST", queue}, {"CUPS_SERVER", cups.socketPath()}, {"TERM", "xterm"}}, {},
      signal);
  EXPECT_EQ(run.signal, signal) << run.errors;
  const std::vector<std::string> jobs = cups.awaitJobs(queue, 1);
  ASSERT_EQ(jobs.size(), 1U) << run.output << run.errors;
  EXPECT_NE(jobs[0].find("Question 3:"), std::string::npos) << jobs[0];
  EXPECT_TRUE(run.output.ends_with(jobs[0])) << run.output << "\n---\n" << jobs[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalDuringAJob, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace veldran::platform
