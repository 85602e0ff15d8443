// What the shell showed above the prompt survives the quiz: before its first clear the
// program scrolls those rows into the terminal's scrollback, and at the end the farewell
// stays on the screen below them.

#include <string>
#include <vector>

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using ::testing::IsEmpty;

struct HistoryCase {
  const char* name;
  std::string shownBefore;
  std::vector<std::string> scrollback;  // after the quiz, oldest first
  friend void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.name; }
};

class ShellHistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(ShellHistoryTest, KeepsTheShellsRowsInTheScrollback) {
  const HistoryCase& c = GetParam();
  const ColorMode mode = ColorMode::TrueColor;
  LaunchOptions launch = quizLaunch(mode);
  launch.shownBefore = c.shownBefore;
  TerminalSession session(launch);
  ASSERT_TRUE(waitForScreen(session, questionScreen(quiz::QuestionBank::question(1)), mode));
  EXPECT_EQ(session.scrollback(), c.scrollback);

  session.type(allAnswersAndAKey);
  ASSERT_TRUE(waitForScreen(session, farewellScreen(), mode));
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_TRUE(showsScreen(session, farewellScreen(), mode)) << session.screenDump();
  EXPECT_EQ(session.scrollback(), c.scrollback);
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

std::string lines(int first, int last) {
  std::string text;
  for (int line = first; line <= last; ++line) text += "line " + std::to_string(line) + "\r\n";
  return text;
}

std::vector<std::string> lineTexts(int first, int last) {
  std::vector<std::string> texts;
  for (int line = first; line <= last; ++line) texts.push_back("line " + std::to_string(line));
  return texts;
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellHistoryTest,
    ::testing::Values(HistoryCase{"ThreeRowsAboveThePrompt",
                                  "$ ls\r\nnotes.txt  todo.txt\r\n$ veldran\r\n",
                                  {"$ ls", "notes.txt  todo.txt", "$ veldran"}},
                      HistoryCase{"CursorOnTheTopRow", "", {}},
                      // Thirty lines on 25 rows: the terminal itself scrolled the first six away,
                      // and the program keeps the other 24, a screenful less the cursor's row.
                      HistoryCase{"AFullScreen", lines(1, 30), lineTexts(1, 30)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::e2e
