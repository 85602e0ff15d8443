// SIGTERM, SIGHUP, SIGQUIT, and SIGTSTP followed by SIGCONT, each at random moments of runs
// that answer every question as fast as the screens come: while the program starts, while it
// draws, while it waits for a key. After an ending signal the program must die of that very
// signal with the terminal given back; after a stop the terminal must be given back while
// the program is stopped, and once continued the run must complete with the right screens.
//
// 4 signals x 10 shards x 5 runs = 200 runs; the shards are test cases of their own, so that
// ctest runs them side by side. The ending signals go to the program as the session leader of
// its terminal (through the end-to-end harness); the stops to it as a shell's foreground job.

#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include "E2eTest.h"
#include "FaultCases.h"

namespace veldran::fault {
namespace {

using e2e::TerminalSession;

constexpr int runsPerShard = 5;
constexpr int shards = 10;

struct Moment {
  // Answers typed before the signal (0 to 13); -1: the signal comes while the program starts,
  // before the first screen has been waited for.
  int answered;
  std::chrono::microseconds delay;  // after the last answer (or the start), without reading
};

std::string describe(int signal, const Moment& moment) {
  return std::string(strsignal(signal)) + " after " + std::to_string(moment.answered) +
         " answers and " + std::to_string(moment.delay.count()) + " us";
}

// Answers questions first to last, each once it is on the screen.
::testing::AssertionResult answerFrom(TerminalSession& session, int first, int last) {
  for (int number = first; number <= last; ++number) {
    const auto shown = e2e::waitForQuestion(session, number);
    if (!shown) return shown;
    session.type(fullMarks.substr(static_cast<std::size_t>(number - 1), 1));
  }
  return ::testing::AssertionSuccess();
}

e2e::ExpectedScreen fullMarksScorePage() {
  return e2e::scorePage("Your score: 13 ", std::string(e2e::realGuyLabel) + " 100 ");
}

bool processIsStopped(pid_t pid) {
  return isStopped(pid);
}

void endingSignalRun(int signal, const Moment& moment) {
  SCOPED_TRACE(describe(signal, moment));
  constexpr e2e::ColorMode mode = e2e::ColorMode::TrueColor;
  TerminalSession session(e2e::quizLaunch(mode));
  if (moment.answered >= 1) {
    ASSERT_TRUE(answerFrom(session, 1, moment.answered));
  }
  std::this_thread::sleep_for(moment.delay);
  session.sendSignal(signal);
  EXPECT_TRUE(e2e::endsWithStatus(session, e2e::killedBy(signal)));
  EXPECT_EQ(joined(e2e::givenBackProblems(session)), "") << session.screenDump();
  // A sanitizer's report would not change how the program ended.
  EXPECT_EQ(session.standardError(), "");
}

// Answers questions first to last on the fault terminal, each once its screen is whole.
::testing::AssertionResult answerFrom(FaultTerminal& terminal, int first, int last) {
  for (int number = first; number <= last; ++number) {
    const e2e::ExpectedScreen expected = e2e::questionScreen(quiz::QuestionBank::question(number));
    if (!terminal.waitUntil([&] { return showsText(terminal, expected); })) {
      return ::testing::AssertionFailure() << "question " << number << " is not shown:\n"
                                           << terminal.screenDump();
    }
    terminal.type(fullMarks.substr(static_cast<std::size_t>(number - 1), 1));
  }
  return ::testing::AssertionSuccess();
}

// A stop is run as a job-control shell runs the program: in a foreground job of its own,
// whose process group the stop is sent to. (A session leader's process group is orphaned,
// and the kernel discards a stop sent to one before the program has taken the signal over.)
void stopContinueRun(const Moment& moment) {
  SCOPED_TRACE(describe(SIGTSTP, moment));
  FaultLaunch launch = faultLaunch();
  launch.placement = Placement::ForegroundJob;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.programPid() > 0; }));
  if (moment.answered >= 1) {
    ASSERT_TRUE(answerFrom(terminal, 1, moment.answered));
    // Once the program has taken the answer (the next screen has begun), so that the stop
    // does not fall between the key and its read: see KeyTypedJustBeforeAStop below.
    ASSERT_TRUE(terminal.waitUntil([&] {
      return !showsText(terminal,
                        e2e::questionScreen(quiz::QuestionBank::question(moment.answered)));
    }));
  }
  std::this_thread::sleep_for(moment.delay);
  terminal.sendSignal(SIGTSTP);

  // Stopped, with the terminal given back for whoever has it meanwhile.
  ASSERT_TRUE(terminal.waitUntil([&] { return processIsStopped(terminal.programPid()); }))
      << "the program did not stop";
  terminal.waitUntil([] { return false; }, 50ms);
  EXPECT_EQ(joined(terminal.givenBackProblems()), "") << "while stopped\n" << terminal.screenDump();
  terminal.sendSignal(SIGCONT);
  ASSERT_TRUE(answerFrom(terminal, std::max(moment.answered, 0) + 1, 13));
  ASSERT_TRUE(terminal.waitUntil([&] { return showsText(terminal, fullMarksScorePage()); }))
      << terminal.screenDump();
  terminal.type(anyKey);
  ASSERT_TRUE(terminal.waitUntil([&] { return showsText(terminal, e2e::farewellScreen()); }))
      << terminal.screenDump();
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_EQ(joined(terminal.givenBackProblems()), "") << terminal.screenDump();
  EXPECT_EQ(terminal.standardError(), "");
}

struct Shard {
  int signal;
  int number;
  friend void PrintTo(const Shard& shard, std::ostream* out) {
    *out << sigabbrev_np(shard.signal) << " shard " << shard.number;
  }
};

class SignalStorm : public ::testing::TestWithParam<Shard> {};

TEST_P(SignalStorm, EverySignalAtARandomMomentKeepsToTheRules) {
  const Shard& shard = GetParam();
  std::mt19937 random(static_cast<std::uint32_t>(shard.signal * 1000 + shard.number));
  for (int run = 0; run < runsPerShard; ++run) {
    // Mostly while questions are drawn or waited for; a few at the start, a few on the score
    // page (13 answers).
    const Moment moment{static_cast<int>(random() % 15) - 1,
                        std::chrono::microseconds(random() % 4000)};
    if (shard.signal == SIGTSTP) {
      stopContinueRun(moment);
    } else {
      endingSignalRun(shard.signal, moment);
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
}

std::vector<Shard> allShards() {
  std::vector<Shard> result;
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
    for (int number = 0; number < shards; ++number) result.push_back({signal, number});
  }
  return result;
}

INSTANTIATE_TEST_SUITE_P(Runs, SignalStorm, ::testing::ValuesIn(allShards()), [](const auto& info) {
  const char* name = info.param.signal == SIGTERM   ? "Terminate"
                     : info.param.signal == SIGHUP  ? "HangUp"
                     : info.param.signal == SIGQUIT ? "Quit"
                                                    : "StopContinue";
  return std::string(name) + std::to_string(info.param.number);
});

// A key the terminal has delivered but the program has not read yet when the stop comes is
// the program's: it must be there for the quiz once the program continues, though giving
// the terminal back for the stop flushes the terminal's input. Each of the tries types an
// answer and stops the program at once.
TEST(KeyTypedJustBeforeAStop, IsTakenByTheQuizAfterItContinues) {
  FaultLaunch launch = faultLaunch();
  launch.placement = Placement::ForegroundJob;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.programPid() > 0; }));
  for (int number = 1; number <= 13; ++number) {
    const e2e::ExpectedScreen question = e2e::questionScreen(quiz::QuestionBank::question(number));
    ASSERT_TRUE(terminal.waitUntil([&] { return showsText(terminal, question); }))
        << "question " << number << " is not shown:\n"
        << terminal.screenDump();
    terminal.type(fullMarks.substr(static_cast<std::size_t>(number - 1), 1));
    terminal.sendSignal(SIGTSTP);
    ASSERT_TRUE(terminal.waitUntil([&] { return processIsStopped(terminal.programPid()); }));
    terminal.sendSignal(SIGCONT);
  }
  EXPECT_TRUE(terminal.waitUntil([&] { return showsText(terminal, fullMarksScorePage()); }))
      << terminal.screenDump();
}

// A stop and continue many times over during one run, at every question.
TEST(StopContinue, RepeatedAtEveryQuestionTheRunStillCompletes) {
  constexpr e2e::ColorMode mode = e2e::ColorMode::TrueColor;
  TerminalSession session(e2e::quizLaunch(mode));
  for (int number = 1; number <= 13; ++number) {
    ASSERT_TRUE(e2e::waitForQuestion(session, number));
    for (int round = 0; round < 3; ++round) {
      session.sendSignal(SIGTSTP);
      ASSERT_TRUE(session.waitUntil([&] { return processIsStopped(session.pid()); }));
      session.sendSignal(SIGCONT);
      ASSERT_TRUE(session.waitUntil([&] { return !processIsStopped(session.pid()); }));
    }
    ASSERT_TRUE(e2e::waitForScreen(
        session, e2e::questionScreen(quiz::QuestionBank::question(number)), mode));
    session.type(fullMarks.substr(static_cast<std::size_t>(number - 1), 1));
  }
  ASSERT_TRUE(e2e::waitForScreen(session, fullMarksScorePage(), mode));
  session.type(anyKey);
  EXPECT_TRUE(e2e::endsWithStatus(session, e2e::exitedWith(0)));
  EXPECT_TRUE(e2e::showsScreen(session, e2e::farewellScreen(), mode)) << session.screenDump();
  EXPECT_EQ(joined(e2e::givenBackProblems(session)), "");
}

}  // namespace
}  // namespace veldran::fault
