// A thousand resizes in well under a second (TIOCSWINSZ on the terminal's side; the kernel
// sends SIGWINCH for each) while screens are being drawn and answers keep coming. Once the
// terminal is back at 80x25 the program must show exactly the screen it is at, and the run
// must complete as any other.

#include <random>

#include "E2eTest.h"
#include "FaultCases.h"

namespace veldran::fault {
namespace {

using e2e::TerminalSession;
using e2e::TerminalSize;

struct StormCase {
  const char* name;
  int answersBefore;  // answered before the storm
  int answersDuring;  // answered while it lasts, spread over it
  TerminalSize smallest;
  TerminalSize largest;
  friend void PrintTo(const StormCase& c, std::ostream* out) { *out << c.name; }
};

class ResizeStorm : public ::testing::TestWithParam<StormCase> {};

TEST_P(ResizeStorm, TheScreenIsRightOnceTheStormIsOver) {
  const StormCase& c = GetParam();
  constexpr e2e::ColorMode mode = e2e::ColorMode::TrueColor;
  TerminalSession session(e2e::quizLaunch(mode));
  ASSERT_TRUE(e2e::answerQuestions(session,
                                   fullMarks.substr(0, static_cast<std::size_t>(c.answersBefore))));
  ASSERT_TRUE(e2e::waitForQuestion(session, c.answersBefore + 1));

  // The next answer starts the drawing of a screen, and the storm breaks over it at once.
  std::mt19937 random(static_cast<std::uint32_t>(c.answersBefore * 31 + c.answersDuring));
  constexpr int resizes = 1000;
  int answered = c.answersBefore;
  for (int i = 0; i < resizes; ++i) {
    if (c.answersDuring > 0 && i % (resizes / c.answersDuring) == 0 &&
        answered < c.answersBefore + c.answersDuring) {
      session.type(fullMarks.substr(static_cast<std::size_t>(answered++), 1));
    }
    const int rows =
        c.smallest.rows +
        static_cast<int>(random() % static_cast<unsigned>(c.largest.rows - c.smallest.rows + 1));
    const int columns = c.smallest.columns +
                        static_cast<int>(random() % static_cast<unsigned>(c.largest.columns -
                                                                          c.smallest.columns + 1));
    session.resize({rows, columns});
  }
  session.resize({25, 80});

  const int current = answered + 1;
  if (current <= 13) {
    ASSERT_TRUE(e2e::waitForScreen(
        session, e2e::questionScreen(quiz::QuestionBank::question(current)), mode));
    for (int number = current; number <= 13; ++number) {
      ASSERT_TRUE(e2e::waitForQuestion(session, number));
      session.type(fullMarks.substr(static_cast<std::size_t>(number - 1), 1));
    }
  }
  ASSERT_TRUE(e2e::waitForScreen(
      session, e2e::scorePage("Your score: 13 ", std::string(e2e::realGuyLabel) + " 100 "), mode));
  session.type(anyKey);
  EXPECT_TRUE(e2e::endsWithStatus(session, e2e::exitedWith(0)));
  EXPECT_TRUE(e2e::showsScreen(session, e2e::farewellScreen(), mode)) << session.screenDump();
  EXPECT_EQ(joined(e2e::givenBackProblems(session)), "");
  EXPECT_EQ(session.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Storms, ResizeStorm,
    ::testing::Values(StormCase{"SmallerAndLargerAtQuestion1", 0, 0, {5, 10}, {60, 200}},
                      StormCase{"WhileFourAnswersComeIn", 1, 4, {10, 20}, {40, 120}},
                      StormCase{"DownToOneCell", 3, 2, {1, 1}, {3, 3}},
                      StormCase{"OnlyLargerWithTheBorder", 6, 3, {26, 81}, {100, 250}},
                      StormCase{"OnTheLastQuestion", 12, 1, {5, 10}, {60, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::fault
