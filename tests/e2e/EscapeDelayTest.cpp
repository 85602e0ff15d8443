// A key's sequence that reaches the program in pieces, as over a slow link, must not answer.
// The escape delay's rules are the terminal's, on the loop's clock (tests/loop); this is the
// whole program on a real clock: ESCDELAY (in milliseconds) read from the environment, and an
// arrow split far within it, with a margin no load reaches.

#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using namespace std::chrono_literals;

// Up split 40 ms into a delay of 5 s. Were it taken as Escape and letters, its "A" would
// answer the first question, and every answer after it would land one question later: the
// score page would not be the full marks'.
TEST(EscapeDelay, AnArrowSplitWithinTheDelayAnswersNothing) {
  LaunchOptions launch = quizLaunch();
  launch.environment.push_back({"ESCDELAY", "5000"});
  TerminalSession session(launch);
  ASSERT_TRUE(waitForQuestion(session, 1));
  session.type("\x1b");
  std::this_thread::sleep_for(40ms);
  session.type("[A");

  const std::string_view answers = allAnswersAndAKey.substr(0, 13);
  ASSERT_TRUE(answerQuestions(session, answers));
  ASSERT_TRUE(waitForScreen(session,
                            scorePage("Your score: 13 ", std::string(realGuyLabel) + " 100 "),
                            ColorMode::TrueColor));
  session.sendSignal(SIGTERM);
  session.waitForExit();
}

}  // namespace
}  // namespace veldran::e2e
