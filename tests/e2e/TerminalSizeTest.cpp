// The 80x25 grid on terminals of other sizes: framed by the border colour on larger ones, the
// text window alone at 80x24, and a notice in place of the grid on smaller ones, at start and
// after a resize while a question is shown.

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using ::testing::IsEmpty;

struct SizeCase {
  const char* name;
  TerminalSize size;
  ColorMode mode;
  friend void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }
};

class TerminalSizeTest : public ::testing::TestWithParam<SizeCase> {};

// Blue around the questions, black around the farewell; at 80x24 rows 1 to 24 with nothing
// wrapped or scrolled. The colour modes differ in how the border is drawn (erasing in the
// border colour where the terminal fills erased cells with the background, spaces
// elsewhere), so both kinds are run.
TEST_P(TerminalSizeTest, FramesOrClipsTheGridFromQuestionToFarewell) {
  const SizeCase& c = GetParam();
  TerminalSession session(quizLaunch(c.mode, c.size));

  ASSERT_TRUE(waitForScreen(session, questionScreen(quiz::QuestionBank::question(1)), c.mode));
  EXPECT_EQ(session.rowsScrolledOff(), 0);

  session.type(allAnswersAndAKey);
  ASSERT_TRUE(waitForScreen(session, farewellScreen(), c.mode));
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_THAT(borderMismatches(session, c.mode, pc::black), IsEmpty()) << "after the ending\n"
                                                                       << session.screenDump();
  EXPECT_EQ(session.rowsScrolledOff(), 0);
  EXPECT_EQ(session.cursor().row, 6);
  EXPECT_EQ(session.cursor().column, 1);
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TerminalSizeTest,
    ::testing::Values(SizeCase{"Larger_ErasingBorder", {30, 100}, ColorMode::TrueColor},
                      SizeCase{"Larger_SpacedBorder", {30, 100}, ColorMode::Ansi16},
                      SizeCase{"TextWindowOnly", {24, 80}, ColorMode::TrueColor}),
    [](const auto& info) { return std::string(info.param.name); });

// Each resize makes the program draw everything again for the new size: the border where the
// terminal grew, none where it shrank.
TEST(TerminalResize, RepaintsTheQuestionForEachNewSize) {
  const ColorMode mode = ColorMode::TrueColor;
  const ExpectedScreen question = questionScreen(quiz::QuestionBank::question(1));
  TerminalSession session(quizLaunch(mode));
  ASSERT_TRUE(waitForScreen(session, question, mode));

  const std::vector<TerminalSize> sizes = {{30, 100}, {24, 80}, {30, 80},
                                           {25, 90},  {25, 80}, {40, 120}};
  for (const TerminalSize size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    const std::size_t before = session.transcript().size();
    session.resize(size);
    // The emulator keeps part of the old picture; only output after the resize counts.
    ASSERT_TRUE(session.waitUntil([&] {
      return session.transcript().size() > before && showsScreen(session, question, mode);
    })) << session.screenDump();
  }

  session.type("c");
  ASSERT_TRUE(waitForQuestion(session, 2));
  EXPECT_THAT(borderMismatches(session, mode, pc::blue), IsEmpty());
  session.type(std::string_view(allAnswersAndAKey).substr(1));
  ASSERT_TRUE(waitForScreen(session, farewellScreen(), mode));
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

std::string notice(TerminalSize size) {
  return "The Quorblaxitude test needs 80 x 24; this terminal is " + std::to_string(size.columns) +
         " x " + std::to_string(size.rows);
}

bool showsNotice(const TerminalSession& session, TerminalSize size) {
  const std::string wanted = notice(size);
  const int row = (size.rows - 1) / 2 + 1;
  const int column = (size.columns - static_cast<int>(wanted.size())) / 2 + 1;
  return session.text(row, column, static_cast<int>(wanted.size())) == wanted;
}

// Too small for the grid: a notice says so instead of a clipped screen; keys typed meanwhile
// are taken as always, and the grid comes back whole the moment the terminal is large enough.
TEST(TooSmallTerminal, ShowsANoticeUntilTheGridFitsAndTakesKeysMeanwhile) {
  const ColorMode mode = ColorMode::TrueColor;
  const TerminalSize small{20, 70};
  TerminalSession session(quizLaunch(mode, small));
  ASSERT_TRUE(session.waitUntil([&] { return showsNotice(session, small); }))
      << session.screenDump();
  EXPECT_EQ(session.rowText(1), std::string(70, ' '));

  session.type("c");  // answers question 1, unseen
  session.resize({25, 80});
  ASSERT_TRUE(waitForScreen(session, questionScreen(quiz::QuestionBank::question(2)), mode));

  const TerminalSize narrow{30, 79};
  session.resize(narrow);
  ASSERT_TRUE(session.waitUntil([&] { return showsNotice(session, narrow); }))
      << session.screenDump();
  session.resize({24, 80});
  ASSERT_TRUE(waitForScreen(session, questionScreen(quiz::QuestionBank::question(2)), mode));

  session.type(std::string_view(allAnswersAndAKey).substr(1));
  ASSERT_TRUE(waitForScreen(session, farewellScreen(), mode));
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

// At exactly 80x24 the text window is shown, and a report below the question with the
// lowest prompt stays in sight with its closing prompt. Were the closing prompt on row 25,
// rows 2 to 25 would be shown instead (the quiz's prompts stand no lower than row 22; the
// renderer's own tests cover row 25).
TEST(TooSmallTerminal, ShowsEveryRowOfAReportAtExactly80x24) {
  int number = 1;
  for (int candidate = 1; candidate <= 13; ++candidate) {
    if (layoutOf(quiz::QuestionBank::question(candidate)).choose >
        layoutOf(quiz::QuestionBank::question(number)).choose) {
      number = candidate;
    }
  }
  const int choose = layoutOf(quiz::QuestionBank::question(number)).choose;
  // The grid row shown on the terminal's row 1: 2 once the closing prompt is on row 25.
  const int shift = choose + 2 > 24 ? 1 : 0;

  TerminalSession session(quizLaunch(ColorMode::TrueColor, {24, 80}));
  ASSERT_TRUE(answerQuestions(session, std::string_view(allAnswersAndAKey).substr(0, number - 1)));
  ASSERT_TRUE(waitForQuestion(session, number));
  session.type("\x1c");  // Ctrl+\ .
  ASSERT_TRUE(session.waitForText(choose + 2 - shift, 1, "Hit any key to return to system"))
      << session.screenDump();
  EXPECT_EQ(session.text(choose + 1 - shift, 1, 7), "*Break*");
  EXPECT_EQ(session.text(choose - shift, 1, 17), "Choose a, b or c:");
  ASSERT_TRUE(typeUntilEnded(session, "k"));
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_EQ(session.text(choose + 2 - shift, 1, 31), "Hit any key to return to system");
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

}  // namespace
}  // namespace veldran::e2e
