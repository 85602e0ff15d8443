// Whole runs of the quiz answered from the keyboard: the question screens on the way, the
// score page, the farewell, and the terminal as the program leaves it.

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using ::testing::IsEmpty;

constexpr ColorMode mode = ColorMode::TrueColor;

// Every question's screen as it is reached; the long fourth and the compact seventh are
// checked row by row as well.
TEST(QuizRun, ShowsEachQuestionScreenInTurn) {
  TerminalSession session(quizLaunch(mode));
  const std::string_view answers = "cbcabcabaccab";
  for (int number = 1; number <= quiz::questionCount; ++number) {
    SCOPED_TRACE("question " + std::to_string(number));
    ASSERT_TRUE(waitForScreen(session, questionScreen(quiz::QuestionBank::question(number)), mode));
    if (number == 4) {
      EXPECT_EQ(session.text(8, 1, 11), "Question 4:");
      EXPECT_EQ(session.text(22, 1, 17), "Choose a, b or c:");
      EXPECT_EQ(session.text(23, 1, 80), std::string(80, ' '));
    }
    if (number == 7) {
      EXPECT_EQ(session.text(1, 1, 26), "The Quorblaxitude test !!!");
      EXPECT_EQ(session.rowText(2), std::string(80, ' '));
      EXPECT_EQ(session.text(3, 1, 11), "Question 7:");
      EXPECT_EQ(session.cell(3, 1).foreground, TermColor::rgb(255, 255, 255));
      EXPECT_EQ(session.cell(3, 1).background, TermColor::rgb(0, 0, 170));
    }
    session.type(answers.substr(static_cast<std::size_t>(number - 1), 1));
  }
  ASSERT_TRUE(session.waitForText(1, 63, "Score page !!!!!!!"));
  session.type(" ");
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
}

// Only a, b and c in either case answer; every other key is passed over, so each question
// takes exactly one answer and the score is that of the answers alone.
TEST(QuizRun, PassesOverKeysThatAreNoAnswer) {
  TerminalSession session(quizLaunch(mode));
  const std::string_view answers = "cBcAbCaBaCcAb";
  const std::string_view otherKeys = "xd1 \r\t\x1b[B\x1b[15~?";
  for (int number = 1; number <= quiz::questionCount; ++number) {
    ASSERT_TRUE(waitForScreen(session, questionScreen(quiz::QuestionBank::question(number)), mode));
    session.type(otherKeys);
    session.type(answers.substr(static_cast<std::size_t>(number - 1), 1));
  }
  EXPECT_TRUE(waitForScreen(
      session, scorePage("Your score: 13 ", std::string(realGuyLabel) + " 100 "), mode));
}

struct ScoreCase {
  const char* name;
  std::string answers;
  float score;
  std::string scoreRow;
  std::string verdictRow;
  friend void PrintTo(const ScoreCase& c, std::ostream* out) { *out << c.name; }
};

class QuizScoreTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(QuizScoreTest, ShowsTheScorePageThenTheFarewellAndGivesTheTerminalBack) {
  const ScoreCase& c = GetParam();
  // The weights of the question table make these answers worth this score.
  ASSERT_EQ(scoreOf(c.answers), c.score);

  TerminalSession session(quizLaunch(mode));
  ASSERT_TRUE(answerQuestions(session, c.answers));
  ASSERT_TRUE(waitForScreen(session, scorePage(c.scoreRow, c.verdictRow), mode));

  session.type("q");
  EXPECT_TRUE(waitForScreen(session, farewellScreen(), mode));
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_TRUE(showsScreen(session, farewellScreen(), mode)) << session.screenDump();
  EXPECT_EQ(session.cursor().row, 6);
  EXPECT_EQ(session.cursor().column, 1);
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Scores, QuizScoreTest,
    ::testing::Values(ScoreCase{"MinusThree", "aaabaabacaaba", -3.0F, "Your score:-3 ",
                                std::string(notARealGuy)},
                      ScoreCase{"NineAndAHalf", "aaaabcabaccac", 9.5F, "Your score: 9.5 ",
                                std::string(notARealGuy)},
                      ScoreCase{"Ten", "aaaabcabaccab", 10.0F, "Your score: 10 ",
                                std::string(realGuyLabel) + " 25 "},
                      ScoreCase{"Eleven", "aacabcabaccab", 11.0F, "Your score: 11 ",
                                std::string(realGuyLabel) + " 50 "},
                      ScoreCase{"Thirteen_UpperCase", "CBCABCABACCAB", 13.0F, "Your score: 13 ",
                                std::string(realGuyLabel) + " 100 "}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScorePageKeyCase {
  const char* name;
  // Typed at question 13, after its answer has been typed.
  std::string lastAnswer;
  // Typed once the score page shows; empty when the key went with the answer.
  std::string keyOnScorePage;
  friend void PrintTo(const ScorePageKeyCase& c, std::ostream* out) { *out << c.name; }
};

class ScorePageKeyTest : public ::testing::TestWithParam<ScorePageKeyCase> {};

TEST_P(ScorePageKeyTest, AnyKeyLeadsToTheFarewell) {
  const ScorePageKeyCase& c = GetParam();
  TerminalSession session(quizLaunch(mode));
  ASSERT_TRUE(answerQuestions(session, "cbcabcabacca"));
  ASSERT_TRUE(waitForQuestion(session, 13));
  session.type(c.lastAnswer);
  if (!c.keyOnScorePage.empty()) {
    ASSERT_TRUE(waitForScreen(
        session, scorePage("Your score: 13 ", std::string(realGuyLabel) + " 100 "), mode));
    session.type(c.keyOnScorePage);
  }
  EXPECT_TRUE(waitForScreen(session, farewellScreen(), mode));
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_EQ(session.cursor().row, 6);
  EXPECT_EQ(session.cursor().column, 1);
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, ScorePageKeyTest,
                         ::testing::Values(ScorePageKeyCase{"Escape", "b", "\x1b"},
                                           ScorePageKeyCase{"ArrowUp", "b", "\x1b[A"},
                                           ScorePageKeyCase{"TypedAhead", "bx", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::e2e
