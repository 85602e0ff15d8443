// A terminal of tens of thousands of rows and columns costs the program no more than an
// ordinary one: the border is painted only as far as a margin around the grid, and nothing
// the renderer holds grows with the terminal's size. The program runs in a pseudo-terminal of
// that size read as raw bytes, since no emulator here could hold so many cells.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FaultCases.h"
#include "support/Pty.h"

namespace veldran::fault {
namespace {

struct HugeRun {
  bool reachedQuestion = false;
  std::size_t bytes = 0;  // what the program wrote up to its first question
  long peakKib = 0;       // its peak resident memory then
};

long peakResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Starts the quiz in a terminal of the given size, without background-colour erase, so that
// the border goes as spaces; reads until question 1 stands complete, then ends it.
HugeRun runAt(int rows, int columns) {
  HugeRun run;
  const pty::PseudoTerminal terminal = pty::openPseudoTerminal(rows, columns);
  if (terminal.master < 0) return run;
  std::vector<std::string> environment =
      pty::environmentWith(e2e::colorSetup(e2e::ColorMode::Ansi16).environment);
  std::vector<std::string> arguments{quizExecutable()};
  std::vector<char*> envp = pty::pointersTo(environment);
  std::vector<char*> argv = pty::pointersTo(arguments);
  const pid_t pid = fork();
  if (pid == 0) {
    pty::resetSignalsAndLimits();
    pty::startSession(terminal.slave);
    pty::useAsStandardStreams(terminal.slave);
    pty::closeDescriptorsFrom(3);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(terminal.slave);

  const std::string prompt(e2e::choosePrompt);
  std::string tail;  // the last bytes read, to find the prompt across reads
  const auto deadline = std::chrono::steady_clock::now() + faultTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{terminal.master, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    char buffer[65536];
    const ssize_t got = read(terminal.master, buffer, sizeof buffer);
    if (got <= 0) break;
    run.bytes += static_cast<std::size_t>(got);
    tail.append(buffer, static_cast<std::size_t>(got));
    if (tail.find(prompt) != std::string::npos) {
      run.reachedQuestion = true;
      break;
    }
    if (tail.size() > prompt.size()) tail.erase(0, tail.size() - prompt.size());
  }
  // The frame is written whole before the program waits for a key.
  usleep(200'000);
  char buffer[65536];
  pollfd pfd{terminal.master, POLLIN, 0};
  while (poll(&pfd, 1, 0) > 0) {
    const ssize_t got = read(terminal.master, buffer, sizeof buffer);
    if (got <= 0) break;
    run.bytes += static_cast<std::size_t>(got);
  }
  run.peakKib = peakResidentKib(pid);
  kill(pid, SIGTERM);
  // Drain while it gives the terminal back, so that it never blocks on a full terminal.
  for (int round = 0; round < 50; ++round) {
    if (poll(&pfd, 1, 100) > 0 && read(terminal.master, buffer, sizeof buffer) <= 0) break;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal.master);
  return run;
}

TEST(HugeTerminal, CostsNoMoreBytesOrMemoryThanAnOrdinaryOne) {
  const HugeRun ordinary = runAt(25, 80);
  ASSERT_TRUE(ordinary.reachedQuestion);
  ASSERT_GT(ordinary.peakKib, 0);
  // Rows and columns beyond the margin, to the largest size a terminal can report.
  for (const auto& [rows, columns] : {std::pair{10'000, 10'000}, std::pair{65'535, 65'535}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    const HugeRun huge = runAt(rows, columns);
    ASSERT_TRUE(huge.reachedQuestion);
    std::printf("%dx%d: %zu bytes, peak %ld KiB; at 80x25: %zu bytes, peak %ld KiB\n", columns,
                rows, huge.bytes, huge.peakKib, ordinary.bytes, ordinary.peakKib);
    // The border within its margin: a few tens of kilobytes at most.
    EXPECT_LT(huge.bytes, ordinary.bytes + 40'000) << "ordinary " << ordinary.bytes << " B";
    // A renderer that grew with the size would need hundreds of megabytes here.
    EXPECT_LT(huge.peakKib, ordinary.peakKib + 8 * 1024)
        << "ordinary " << ordinary.peakKib << " KiB";
  }
}

}  // namespace
}  // namespace veldran::fault
