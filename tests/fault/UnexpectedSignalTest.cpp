// Signals from another process that the quiz has no use for, job-control stops sent by kill,
// continues that follow no stop of the program's own, and terminating signals while the
// terminal has stopped reading. Whatever comes, the terminal is given back (modes, cursor,
// attributes, the keyboard protocol popped as often as it was pushed), and a signal whose
// default action ends the process ends it, by that very signal.

#include <sys/syscall.h>

#include <csignal>
#include <cstring>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

// A terminal that speaks the kitty keyboard protocol, so that every way out must pop it.
FaultLaunch kittyLaunch() {
  FaultLaunch launch = faultLaunch();
  launch.replies.keyboardProtocol = true;
  return launch;
}

// Answers from the given question on, ends the score page and expects the farewell and a
// terminal given back.
void finishTheQuiz(FaultTerminal& terminal, int fromQuestion) {
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(static_cast<std::size_t>(fromQuestion - 1)),
                             fromQuestion));
  endTheScorePage(terminal);
}

std::string signalName(int signal) {
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) return "RTMIN" + std::to_string(signal - SIGRTMIN);
  return sigabbrev_np(signal);
}

class EndingSignal : public ::testing::TestWithParam<int> {};

// The signal comes from another process while the quiz waits at question 1.
TEST_P(EndingSignal, GivesTheTerminalBackAndEndsTheProgramByTheSignal) {
  const int signal = GetParam();
  FaultTerminal terminal(kittyLaunch());
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }))
      << terminal.screenDump();
  // Switched on once its reply has come, which may be after the first screen.
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.keyboardProtocolDepth() == 1; }));
  terminal.sendSignal(signal);
  EXPECT_TRUE(endsWith(terminal, killedBy(signal)));
  EXPECT_EQ(joined(terminal.givenBackProblems()), "") << terminal.screenDump();
  EXPECT_EQ(terminal.standardError(), "");
}

// Every signal whose default action ends the process, apart from the crash signals.
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                              SIGPROF, SIGXCPU, SIGPWR,  SIGSYS,  SIGTRAP, SIGIO,   SIGSTKFLT};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(endingSignals()),
                         [](const auto& info) { return signalName(info.param); });

class StopSignal : public ::testing::TestWithParam<int> {};

// The stop key's signal, and the stops a terminal sends to a job that reads or writes it from
// the background, here sent by kill: each gives the terminal back, stops, and takes the
// terminal again (keyboard protocol and all) once continued.
TEST_P(StopSignal, GivesTheTerminalBackForTheStopAndTakesItAgainAfterIt) {
  const int signal = GetParam();
  FaultLaunch launch = kittyLaunch();
  launch.placement = Placement::ForegroundJob;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(0, 2), 1));
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 3); }));
  terminal.sendSignal(signal);
  ASSERT_TRUE(terminal.waitUntil([&] { return isStopped(terminal.programPid()); }))
      << "the program did not stop";
  terminal.waitUntil([] { return false; }, 100ms);  // takes in what it wrote before stopping
  EXPECT_EQ(joined(terminal.givenBackProblems()), "") << "while stopped";
  terminal.sendSignal(SIGCONT);
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.keyboardProtocolDepth() == 1; }));
  finishTheQuiz(terminal, 3);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const auto& info) { return signalName(info.param); });

// A continue takes the terminal again only after a stop that gave it back: a lone SIGCONT,
// and two after a SIGSTOP (which the program cannot see, and so gave nothing back for), must
// push no keyboard protocol, or the shell would receive encoded keys after the program.
TEST(ContinueWithoutAStopOfOurs, PushesNoKeyboardProtocol) {
  FaultTerminal terminal(kittyLaunch());
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }));
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.keyboardProtocolDepth() == 1; }));
  terminal.sendSignal(SIGCONT);
  terminal.waitUntil([] { return false; }, 200ms);
  EXPECT_EQ(terminal.keyboardProtocolDepth(), 1) << "after a lone continue";
  terminal.sendSignal(SIGSTOP);
  ASSERT_TRUE(terminal.waitUntil([&] { return isStopped(terminal.programPid()); }));
  terminal.sendSignal(SIGCONT);
  terminal.sendSignal(SIGCONT);
  terminal.waitUntil([] { return false; }, 200ms);
  EXPECT_EQ(terminal.keyboardProtocolDepth(), 1) << "after a stop and two continues";
  finishTheQuiz(terminal, 1);
}

// The terminal stops taking the program's output, and a terminating signal comes while the
// program is blocked writing: the terminal is given back by the signal's deadline and the
// program ends by the signal, long before a terminal that never reads again would let an
// ordinary ending finish. A crash cannot wait at all: it drops what the terminal has not
// taken, gives it back and ends by its signal.
class SignalWhileTheTerminalStalls : public ::testing::TestWithParam<int> {};

TEST_P(SignalWhileTheTerminalStalls, EndsTheProgramByTheSignalWithTheTerminalGivenBack) {
  const int signal = GetParam();
  FaultTerminal terminal(largeTerminalLaunch(kittyLaunch()));
  ASSERT_TRUE(stallWhileDrawing(terminal));
  expectEndedWhileStalled(terminal, signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileTheTerminalStalls,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT),
                         [](const auto& info) { return signalName(info.param); });

}  // namespace
}  // namespace veldran::fault
