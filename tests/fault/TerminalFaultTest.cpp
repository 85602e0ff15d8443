// What the terminal itself does: it hangs up in the middle of a question, it never answers the
// start-up queries (or answers only some), it speaks the kitty keyboard protocol, or the
// program runs in the background of a job-control shell and must not touch it at all.

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

struct HangUpCase {
  const char* name;
  Placement placement;
  int question;     // the question on the screen when the terminal goes
  bool typedAhead;  // keys are waiting unread when it goes
  friend void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }
};

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

// The session leader gets SIGHUP and dies of it after giving the terminal back; a program in
// a shell's foreground job gets no signal (the shell takes it) and has to notice that its
// keyboard is gone, which ends it as the end of its input would. Either way it must not hang
// or spin, and must not crash writing to a terminal that is gone.
TEST_P(HangUp, TheProgramEndsAndDoesNotHang) {
  const HangUpCase& c = GetParam();
  FaultLaunch launch = faultLaunch();
  launch.placement = c.placement;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(0, c.question - 1)));
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, c.question); }))
      << terminal.screenDump();
  if (c.typedAhead) terminal.type("xyz");

  terminal.hangUp();
  const std::optional<ExitStatus> status = terminal.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end after the hang-up";
  if (c.placement == Placement::SessionLeader) {
    EXPECT_TRUE(*status == killedBy(SIGHUP) || *status == exitedWith(0)) << *status;
  } else {
    EXPECT_EQ(*status, exitedWith(0));
  }
  EXPECT_EQ(terminal.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, HangUp,
    ::testing::Values(HangUpCase{"SessionLeaderAtQuestion1", Placement::SessionLeader, 1, false},
                      HangUpCase{"SessionLeaderAtQuestion7", Placement::SessionLeader, 7, true},
                      HangUpCase{"ForegroundJobAtQuestion1", Placement::ForegroundJob, 1, false},
                      HangUpCase{"ForegroundJobAtQuestion4", Placement::ForegroundJob, 4, true},
                      HangUpCase{"ForegroundJobAtQuestion13", Placement::ForegroundJob, 13, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A hang-up while the program is drawing, not waiting: the answers are typed ahead and the
// terminal goes before it has taken in any of the screens they bring.
TEST(HangUpWhileDrawing, TheProgramEndsAndDoesNotHang) {
  for (const Placement placement : {Placement::SessionLeader, Placement::ForegroundJob}) {
    FaultLaunch launch = faultLaunch();
    launch.placement = placement;
    FaultTerminal terminal(launch);
    ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }));
    terminal.type(fullMarks);
    terminal.hangUp();
    const std::optional<ExitStatus> status = terminal.waitForExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after the hang-up";
    EXPECT_TRUE(*status == killedBy(SIGHUP) || *status == exitedWith(0)) << *status;
    EXPECT_EQ(terminal.standardError(), "");
  }
}

// A terminal of exact colours reports the 24-bit background it was given.
const std::string exactColorReport = "\x1bP1$r0;48:2::1:2:3m\x1b\\";

struct RepliesCase {
  const char* name;
  TerminalReplies replies;
  friend void PrintTo(const RepliesCase& c, std::ostream* out) { *out << c.name; }
};

class StartUpReplies : public ::testing::TestWithParam<RepliesCase> {};

// The program draws without waiting for the replies and takes them as they come; whatever
// comes, the run is complete and the terminal given back, the keyboard protocol popped when
// it was pushed.
TEST_P(StartUpReplies, TheQuizRunsAndTheTerminalIsGivenBack) {
  const RepliesCase& c = GetParam();
  FaultLaunch launch = faultLaunch();
  launch.replies = c.replies;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks));
  if (c.replies.keyboardProtocol) {
    EXPECT_EQ(terminal.keyboardProtocolDepth(), 1) << "the program did not push the protocol";
  } else {
    EXPECT_EQ(terminal.keyboardProtocolDepth(), 0);
  }
  endTheScorePage(terminal);
  EXPECT_EQ(terminal.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, StartUpReplies,
    ::testing::Values(RepliesCase{"None", {false, false, std::nullopt}},
                      RepliesCase{"AttributesOnly", {true, false, std::nullopt}},
                      RepliesCase{"ColourReportOnly", {false, false, exactColorReport}},
                      RepliesCase{"EveryReply", {true, true, exactColorReport}},
                      RepliesCase{"KeyboardProtocol", {true, true, std::nullopt}},
                      RepliesCase{"KeyboardProtocolWithoutAttributes",
                                  {false, true, std::nullopt}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the keyboard protocol pushed, every way out pops it: a signal that ends the program,
// and a stop, after which the program pushes it again and pops it at its end.
TEST(KeyboardProtocol, IsPoppedWhenASignalEndsTheProgram) {
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    FaultLaunch launch = faultLaunch();
    launch.replies.keyboardProtocol = true;
    FaultTerminal terminal(launch);
    ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(0, 3)));
    ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 4); }));
    ASSERT_EQ(terminal.keyboardProtocolDepth(), 1);
    terminal.sendSignal(signal);
    EXPECT_TRUE(endsWith(terminal, killedBy(signal)));
    EXPECT_EQ(joined(terminal.givenBackProblems()), "") << "after signal " << signal;
  }
}

TEST(KeyboardProtocol, IsPoppedForAStopAndPushedAgainAfterIt) {
  FaultLaunch launch = faultLaunch();
  launch.replies.keyboardProtocol = true;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(0, 5)));
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 6); }));
  terminal.sendSignal(SIGTSTP);
  ASSERT_TRUE(terminal.waitUntil([&] { return isStopped(terminal.programPid()); }));
  terminal.waitUntil([] { return false; }, 100ms);  // takes in what it wrote before stopping
  EXPECT_EQ(joined(terminal.givenBackProblems()), "") << "while stopped";
  terminal.sendSignal(SIGCONT);
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.keyboardProtocolDepth() == 1; }));
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(5), 6));
  ASSERT_TRUE(terminal.waitUntil(
      [&] { return terminal.rowText(1).find("Score page") != std::string::npos; }));
  terminal.type(anyKey);
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

// Started in the background with its input and output redirected, the program leaves the
// terminal to the foreground: not one byte to it, its settings untouched, no stop for
// touching it (the run would never end), and the whole quiz written to the output file.
TEST(BackgroundJob, LeavesTheTerminalAloneAndCompletes) {
  const std::string answers = std::string(fullMarks) + std::string(anyKey);
  const e2e::TemporaryFile inputFile(answers);
  const e2e::TemporaryFile outputFile("");
  FaultLaunch launch = faultLaunch();
  launch.placement = Placement::BackgroundJob;
  launch.input = InputSource::File;
  launch.inputFile = inputFile.path();
  launch.output = OutputTarget::File;
  launch.outputFile = outputFile.path();
  FaultTerminal terminal(launch);

  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_EQ(terminal.transcript(), "");
  EXPECT_EQ(joined(e2e::termiosDifferences(terminal.settingsAtStart(), terminal.settingsNow())),
            "");
  EXPECT_EQ(fileText(outputFile.path()), reference::expectedTranscript(answers));
  EXPECT_EQ(terminal.standardError(), "");
}

// The same from a real job-control shell: bash, interactive, starts the program as a
// background job and waits for it.
TEST(BackgroundJob, LeavesTheTerminalAloneWhenAnInteractiveShellStartsIt) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
  const std::string answers = std::string(fullMarks) + std::string(anyKey);
  const e2e::TemporaryFile inputFile(answers);
  const e2e::TemporaryFile outputFile("");
  FaultLaunch launch = faultLaunch();
  launch.executable = "/bin/bash";
  launch.arguments = {"--norc",
                      "--noprofile",
                      "-ic",
                      "\"$0\" < \"$1\" > \"$2\" & wait $!; exit $?",
                      quizExecutable(),
                      inputFile.path(),
                      outputFile.path()};
  FaultTerminal terminal(launch);

  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  // The program's own start-up queries and modes never reached the terminal.
  EXPECT_EQ(terminal.queriesSeen(), 0) << terminal.transcript();
  EXPECT_EQ(terminal.privateMode(25), std::nullopt) << terminal.transcript();
  EXPECT_EQ(terminal.transcript().find("\x1b[?7l"), std::string::npos);
  EXPECT_EQ(joined(e2e::termiosDifferences(terminal.settingsAtStart(), terminal.settingsNow())),
            "");
  EXPECT_EQ(fileText(outputFile.path()), reference::expectedTranscript(answers));
}

}  // namespace
}  // namespace veldran::fault
