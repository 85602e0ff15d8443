// What the parent leaves the program: a signal mask and dispositions, inherited through exec.
// The program's guards (the signal deadline's timer, the printer echo's cut-off, the crash
// handler) act whatever the parent blocked or ignored; the hang-up, interrupt, quit and terminate
// that the parent blocked or ignored stay as it left them. A launcher of the tests' own stands for
// the parent: it sets the mask and the dispositions, then execs the program.

#include <cctype>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FaultCases.h"
#include "support/TalkativeServer.h"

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
  // The printer echo goes on with a print server that answers a byte at a time: the cut-off
  // ends the wait at the reply limit with a report.
  CutOffFires,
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

constexpr std::string_view closingPrompt = "Hit any key to return to system";

bool screenShows(const FaultTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= 25; ++row) {
    if (terminal.rowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// The echo is switched on at question 1 and takes effect with the step after its answer.
void echoToATricklingServer(Left left, int signal) {
  const testing::TalkativeServer server(testing::Talk::Trickle);
  FaultLaunch launch = launchedBy(left, signal);
  launch.environment.push_back({"CUPS_SERVER", server.address()});
  launch.environment.push_back({"LPDEST", std::string(testing::talkativeDestination)});
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }))
      << terminal.screenDump() << terminal.standardError();
  terminal.type("\x1ep");
  terminal.type(fullMarks.substr(0, 1));
  // The reply limit is 5 s; this only bounds a hang.
  EXPECT_TRUE(terminal.waitUntil([&] { return screenShows(terminal, closingPrompt); }))
      << terminal.screenDump();
  EXPECT_TRUE(screenShows(terminal, "Device timeout in line ")) << terminal.screenDump();
  // The prompt passes over the keys typed during its short pause.
  std::optional<ExitStatus> status;
  for (int typed = 0; typed < 40 && !status; ++typed) {
    terminal.type(anyKey);
    status = terminal.waitForExit(250ms);
  }
  EXPECT_EQ(status, std::optional(exitedWith(1)));
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

TEST_P(ParentLeft, TheGuardsActAndTheParentsChoicesStay) {
  const ParentCase& c = GetParam();
  if (c.check == Check::CutOffFires) {
    echoToATricklingServer(c.left, c.signal);
    return;
  }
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
  expectEndedWhileStalled(terminal, c.check == Check::DeadlineFires ? SIGTERM : c.signal);
}

std::vector<ParentCase> parentCases() {
  std::vector<ParentCase> cases;
  for (const Left left : {Left::Blocked, Left::Ignored}) {
    const bool blocked = left == Left::Blocked;
    cases.push_back(
        {blocked ? "BlockedAlarm" : "IgnoredAlarm", left, SIGALRM, Check::DeadlineFires});
    cases.push_back(
        {blocked ? "BlockedUrgent" : "IgnoredUrgent", left, SIGURG, Check::CutOffFires});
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
