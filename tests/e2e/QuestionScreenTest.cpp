// The first question's screen, cell by cell, in every colour mode the program can choose.

#include <iostream>

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using ::testing::IsEmpty;

// The program sets its modes (cursor hidden, autowrap off) right before its first frame.
constexpr std::string_view programModes = "\x1b[?25l\x1b[?7l";

// The answers to all thirteen questions typed at once, then the key that leaves the score page.
class QuestionScreenTest : public ::testing::TestWithParam<ColorSetup> {};

TEST_P(QuestionScreenTest, ShowsQuestionOneCellByCellWithTheCursorHidden) {
  const ColorMode mode = GetParam().mode;
  TerminalSession session(quizLaunch(mode));
  const ExpectedScreen expected = questionScreen(quiz::QuestionBank::question(1));

  ASSERT_TRUE(waitForScreen(session, expected, mode));
  EXPECT_FALSE(session.cursor().visible);
  // Hidden, the terminal's cursor still stands where the next line would start, for screen
  // readers, input methods and copy modes that follow it.
  const int choose = layoutOf(quiz::QuestionBank::question(1)).choose;
  EXPECT_EQ(session.cursor().row, choose + 1);
  EXPECT_EQ(session.cursor().column, 1);
  EXPECT_EQ(session.privateMode(7), std::optional<bool>(false)) << "autowrap is on while running";
  EXPECT_EQ(session.rowsScrolledOff(), 0);

  // The first screen is everything the program wrote after it set its modes; recorded, for
  // how much drawing a whole screen takes in each mode.
  const std::size_t framesStart = session.transcript().find(programModes);
  ASSERT_NE(framesStart, std::string::npos);
  const std::size_t firstScreenBytes =
      session.transcript().size() - framesStart - programModes.size();
  RecordProperty("firstScreenBytes", static_cast<int>(firstScreenBytes));
  std::cout << GetParam().name << ": question 1 drawn in " << firstScreenBytes << " bytes\n";

  session.type(allAnswersAndAKey);
  EXPECT_TRUE(waitForScreen(session, farewellScreen(), mode));
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(ColorModes, QuestionScreenTest, ::testing::ValuesIn(colorSetups()),
                         [](const auto& info) { return std::string(info.param.name); });

// The colour modes differ only in how colours are sent: the title bar's red on light grey,
// the heading's bright white and the body's light grey on blue, as each mode shows them.
struct AppearanceCase {
  ColorMode mode;
  Appearance title;
  Appearance heading;
  Appearance body;
};

TEST(QuestionScreenColors, EachModeShowsThePcColoursAsItsTerminalCan) {
  const std::vector<AppearanceCase> cases = {
      {ColorMode::TrueColor,
       {TermColor::rgb(170, 0, 0), TermColor::rgb(170, 170, 170)},
       {TermColor::rgb(255, 255, 255), TermColor::rgb(0, 0, 170)},
       {TermColor::rgb(170, 170, 170), TermColor::rgb(0, 0, 170)}},
      // The nearest entries of the 256-colour cube and grey ramp.
      {ColorMode::Palette256,
       {TermColor::indexed(124), TermColor::indexed(248)},
       {TermColor::indexed(231), TermColor::indexed(19)},
       {TermColor::indexed(248), TermColor::indexed(19)}},
      // ANSI red is 1 and blue 4; bright white is 97, palette entry 15.
      {ColorMode::Ansi16,
       {TermColor::indexed(1), TermColor::indexed(7)},
       {TermColor::indexed(15), TermColor::indexed(4)},
       {TermColor::indexed(7), TermColor::indexed(4)}},
      // Eight colours: the bright foreground is bold white.
      {ColorMode::Ansi8,
       {TermColor::indexed(1), TermColor::indexed(7)},
       {TermColor::indexed(7), TermColor::indexed(4), true},
       {TermColor::indexed(7), TermColor::indexed(4)}},
      // No colour: the light title bar is reversed, the bright heading bold.
      {ColorMode::Monochrome,
       {TermColor::defaultColor(), TermColor::defaultColor(), false, true},
       {TermColor::defaultColor(), TermColor::defaultColor(), true, false},
       {TermColor::defaultColor(), TermColor::defaultColor()}},
  };
  for (const AppearanceCase& c : cases) {
    SCOPED_TRACE(colorSetup(c.mode).name);
    TerminalSession session(quizLaunch(c.mode));
    ASSERT_TRUE(waitForScreen(session, questionScreen(quiz::QuestionBank::question(1)), c.mode));
    const auto expectLooks = [&](int row, int column, const Appearance& look) {
      const ScreenCell cell = session.cell(row, column);
      EXPECT_EQ(cell.foreground, look.foreground) << "row " << row << " column " << column;
      EXPECT_EQ(cell.background, look.background) << "row " << row << " column " << column;
      EXPECT_EQ(cell.bold, look.bold) << "row " << row << " column " << column;
      EXPECT_EQ(cell.reverse, look.reverse) << "row " << row << " column " << column;
    };
    expectLooks(1, 1, c.title);
    expectLooks(1, 80, c.title);
    expectLooks(8, 1, c.heading);
    expectLooks(9, 1, c.body);
    expectLooks(25, 80, c.body);
  }
}

}  // namespace
}  // namespace veldran::e2e
