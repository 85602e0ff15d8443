#pragma once
// The faults the end-to-end harness does not stage by default: a program started with
// standard input or output closed or pointing at something broken, a terminal that never
// answers or that hangs up, a program that is not the terminal's session leader or runs in
// the background of a job-control shell. The program runs in the harness's own terminal
// session, read back through its emulator; what the terminal answers to the program's
// start-up queries is up to the test.
//
// Single-threaded: the program's output is taken in only while the test waits.

#include <chrono>
#include <string>
#include <vector>

#include "TerminalHarness.h"
#include "support/PtySession.h"

namespace veldran::fault {

using namespace std::chrono_literals;
using e2e::ExitStatus;
using pty::hasEnded;
using pty::InputSource;
using pty::isBlockedWriting;
using pty::isStopped;
using pty::OutputTarget;
using pty::Placement;
using pty::TerminalReplies;

inline constexpr std::chrono::milliseconds faultTimeout = 20s;

struct FaultLaunch {
  std::string executable;
  std::vector<std::string> arguments;
  // Applied over the test's environment, from which the terminal's variables are removed.
  std::vector<e2e::EnvironmentSetting> environment;
  InputSource input = InputSource::Terminal;
  std::string inputFile;
  OutputTarget output = OutputTarget::Terminal;
  std::string outputFile;
  // For OutputTarget::Pipe: the pipe's reader takes this many bytes and then goes away, as
  // `| head -c N`.
  std::size_t pipeReaderBytes = 100;
  Placement placement = Placement::SessionLeader;
  TerminalReplies replies;
  int rows = 25;
  int columns = 80;
  // Applied to the program alone, just before it starts.
  std::vector<pty::ResourceLimit> limits;
  // The user the program runs as, when given: root is exempt from some limits (RLIMIT_NPROC).
  std::optional<uid_t> user;
  // A shell takes the terminal back after the program: what is left for it can be read.
  bool shellAfterwards = false;
};

// The harness's session, started as the launch says.
class FaultTerminal : public e2e::TerminalSession {
 public:
  explicit FaultTerminal(const FaultLaunch& launch);
};

}  // namespace veldran::fault
