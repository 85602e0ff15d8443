// What the parent leaves the program: a signal mask and dispositions, inherited through exec.
// The program's guards (the signal deadline's timer, the crash handler) act whatever the
// parent blocked or ignored; the hang-up, interrupt, quit and terminate that the parent
// blocked or ignored stay as it left them. A launcher of the tests' own stands for the parent:
// it sets the mask and the dispositions, then execs the program.

#include <cctype>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

enum class Left : bool { Blocked, Ignored };

// The program, started by the launcher with the signal left as the parent leaves it.
FaultLaunch launchedBy(Left left, int signal, FaultLaunch launch = faultLaunch()) {
  launch.arguments = {
      std::string(left == Left::Blocked ? "block=" : "ignore=") + std::to_string(signal), "--",
      launch.executable};
  launch.executable = VELDRAN_PARENT_LAUNCHER;
  launch.replies.keyboardProtocol = true;
  return launch;
}

enum class Check {
  // The terminal stalls and a terminate comes: the deadline gives the terminal back.
  DeadlineFires,
  // The terminal stalls and the crash signal comes: the crash handler gives it back.
  CrashHandled,
  // The signal comes at question 1 and changes nothing: the quiz runs to its end.
  StaysAsLeft,
};

struct ParentCase {
  const char* name;
  Left left;
  int signal;
  Check check;
};

std::string caseName(const ParentCase& c);

void PrintTo(const ParentCase& c, std::ostream* out) {
  *out << caseName(c);
}

class ParentLeft : public ::testing::TestWithParam<ParentCase> {};

TEST_P(ParentLeft, TheGuardsActAndTheParentsChoicesStay) {
  const ParentCase& c = GetParam();
  if (c.check == Check::StaysAsLeft) {
    FaultTerminal terminal(launchedBy(c.left, c.signal));
    ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }))
        << terminal.screenDump() << terminal.standardError();
    terminal.sendSignal(c.signal);
    ASSERT_TRUE(answerOnScreen(terminal, fullMarks));
    endTheScorePage(terminal);
    EXPECT_EQ(terminal.standardError(), "");
    return;
  }
  FaultTerminal terminal(launchedBy(c.left, c.signal, largeTerminalLaunch(faultLaunch())));
  ASSERT_TRUE(stallWhileDrawing(terminal)) << terminal.standardError();
  const int sent = c.check == Check::DeadlineFires ? SIGTERM : c.signal;
  terminal.sendSignal(sent);
  // Without reading the terminal: the deadline is 250 ms; this only bounds a hang.
  EXPECT_TRUE(terminal.waitUntil([&] { return hasEnded(terminal.programPid()); }, 5s))
      << "still running after the signal";
  terminal.readAgain();
  EXPECT_TRUE(endsWith(terminal, killedBy(sent)));
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

std::vector<ParentCase> parentCases() {
  std::vector<ParentCase> cases;
  for (const Left left : {Left::Blocked, Left::Ignored}) {
    const bool blocked = left == Left::Blocked;
    cases.push_back(
        {blocked ? "BlockedAlarm" : "IgnoredAlarm", left, SIGALRM, Check::DeadlineFires});
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
      cases.push_back({nullptr, left, signal, Check::CrashHandled});
    }
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
      cases.push_back({nullptr, left, signal, Check::StaysAsLeft});
    }
  }
  return cases;
}

std::string caseName(const ParentCase& c) {
  if (c.name != nullptr) return c.name;
  std::string name = sigabbrev_np(c.signal);
  for (std::size_t i = 1; i < name.size(); ++i) name[i] = static_cast<char>(std::tolower(name[i]));
  return (c.left == Left::Blocked ? "Blocked" : "Ignored") + name;
}

INSTANTIATE_TEST_SUITE_P(Parents, ParentLeft, ::testing::ValuesIn(parentCases()),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
}  // namespace veldran::fault
