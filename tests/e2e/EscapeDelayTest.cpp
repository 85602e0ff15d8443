// A key's sequence that reaches the program in pieces, as over a slow link: the pieces must
// not answer. The escape delay (ESCDELAY, in milliseconds) says how long the program waits
// for the rest before it takes an ESC as the Escape key.

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using namespace std::chrono_literals;

struct Piece {
  std::chrono::milliseconds pauseBefore;
  std::string_view bytes;
};

struct DelayCase {
  const char* name;
  std::optional<std::string> escapeDelay;  // ESCDELAY, when set
  std::vector<Piece> pieces;
  bool answers;  // whether question 1 is answered by the pieces
  friend void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.name; }
};

class EscapeDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(EscapeDelayTest, TakesTheRestOfASequenceWithinTheDelay) {
  const DelayCase& c = GetParam();
  LaunchOptions launch = quizLaunch();
  if (c.escapeDelay) launch.environment.push_back({"ESCDELAY", *c.escapeDelay});
  TerminalSession session(launch);
  ASSERT_TRUE(waitForQuestion(session, 1));

  for (const Piece& piece : c.pieces) {
    std::this_thread::sleep_for(piece.pauseBefore);
    session.type(piece.bytes);
  }
  if (c.answers) {
    EXPECT_TRUE(waitForQuestion(session, 2));
  } else {
    // Nothing was answered: question 1 stays, and the next key answers it.
    std::this_thread::sleep_for(300ms);
    session.takeOutput();
    const int heading = layoutOf(quiz::QuestionBank::question(1)).heading;
    EXPECT_TRUE(session.rowText(heading).starts_with("Question 1:")) << session.screenDump();
    session.type("b");
    EXPECT_TRUE(waitForQuestion(session, 2));
  }
  session.sendSignal(SIGTERM);
  session.waitForExit();
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, EscapeDelayTest,
    ::testing::Values(
        // Up, its ESC 40 ms ahead of the rest: well within the default delay.
        DelayCase{
            "SplitArrowWithinTheDefaultDelay", std::nullopt, {{0ms, "\x1b"}, {40ms, "[A"}}, false},
        DelayCase{"SplitArrowWithinALongerDelay", "400", {{0ms, "\x1b"}, {200ms, "[A"}}, false},
        // Told to wait only 5 ms, the program takes the ESC as Escape and the "A" after it
        // as a letter: what a too short delay costs.
        DelayCase{"SplitArrowPastAShortDelay", "5", {{0ms, "\x1b"}, {200ms, "[A"}}, true},
        // Escape and a letter within the delay are Alt with the letter, which answers nothing.
        DelayCase{
            "EscapeThenALetterIsAltWithIt", std::nullopt, {{0ms, "\x1b"}, {20ms, "a"}}, false},
        // A terminal's colour reply, split as a slow link splits it, answers nothing.
        DelayCase{"SplitColourReply",
                  std::nullopt,
                  {{0ms, "\x1b]11;rgb:aa"}, {40ms, "aa/bbbb/"}, {40ms, "cccc\x1b"}, {40ms, "\\"}},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::e2e
