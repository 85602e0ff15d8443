// A terminal of tens of thousands of rows and columns costs the program no more than an
// ordinary one: the border is painted only as far as a margin around the grid, and nothing
// the renderer holds grows with the terminal's size. The program runs in a pseudo-terminal of
// that size read as raw bytes, since no emulator here could hold so many cells.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FaultCases.h"
#include "support/PtySession.h"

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
  pty::Launch launch;
  launch.argv = {quizExecutable()};
  launch.environment = e2e::colorSetup(e2e::ColorMode::Ansi16).environment;
  launch.rows = rows;
  launch.columns = columns;
  launch.standardErrorToTerminal = true;
  pty::Session session(launch);
  const std::string prompt(e2e::choosePrompt);
  // Only the bytes since the last look can complete the prompt.
  std::size_t looked = 0;
  run.reachedQuestion = session.waitUntil(
      [&] {
        const std::string& seen = session.transcript();
        const std::size_t from = looked > prompt.size() ? looked - prompt.size() : 0;
        looked = seen.size();
        return seen.find(prompt, from) != std::string::npos;
      },
      faultTimeout);
  // The frame is written whole before the program waits for a key.
  usleep(200'000);
  session.takeOutput();
  run.bytes = session.transcript().size();
  run.peakKib = peakResidentKib(session.pid());
  // Drained while it gives the terminal back, so that it never blocks on a full terminal.
  session.sendSignal(SIGTERM);
  session.waitForExit(5s);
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
