// The 80x25 grid on terminals of other sizes: framed by the border colour on larger ones,
// clipped on smaller ones, at start and after a resize while a question is shown.

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using ::testing::IsEmpty;

constexpr std::string_view allAnswersAndAKey = "cbcabcabaccab ";

struct SizeCase {
  const char* name;
  TerminalSize size;
  ColorMode mode;
  friend void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }
};

class TerminalSizeTest : public ::testing::TestWithParam<SizeCase> {};

// Blue around the questions, black around the farewell; on a smaller terminal the grid is cut
// off at its edges, with nothing wrapped or scrolled. The colour modes differ in how the
// border is drawn (erasing in the border colour where the terminal fills erased cells with
// the background, spaces elsewhere), so both kinds are run.
TEST_P(TerminalSizeTest, FramesOrClipsTheGridFromQuestionToFarewell) {
  const SizeCase& c = GetParam();
  TerminalSession session(quizLaunch(c.mode, c.size));

  ASSERT_TRUE(waitForScreen(session, questionScreen(quiz::QuestionBank::question(1)), c.mode));
  EXPECT_EQ(session.rowsScrolledOff(), 0);
  if (c.size.columns < gridColumns) {
    EXPECT_EQ(session.rowText(1), titleBar().substr(0, static_cast<std::size_t>(c.size.columns)));
    EXPECT_EQ(session.rowText(2), std::string(static_cast<std::size_t>(c.size.columns), ' '))
        << "the rest of the title bar wrapped onto row 2";
  }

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
                      SizeCase{"Smaller", {20, 60}, ColorMode::TrueColor}),
    [](const auto& info) { return std::string(info.param.name); });

// Each resize makes the program draw everything again for the new size: the border where the
// terminal grew, the grid cut off where it shrank.
TEST(TerminalResize, RepaintsTheQuestionForEachNewSize) {
  const ColorMode mode = ColorMode::TrueColor;
  const ExpectedScreen question = questionScreen(quiz::QuestionBank::question(1));
  TerminalSession session(quizLaunch(mode));
  ASSERT_TRUE(waitForScreen(session, question, mode));

  const std::vector<TerminalSize> sizes = {{30, 100}, {20, 60}, {30, 80},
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

}  // namespace
}  // namespace veldran::e2e
