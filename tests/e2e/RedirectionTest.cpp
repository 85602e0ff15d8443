// The quiz with its standard input and output redirected: answers read byte by byte from a
// file, the texts written to standard output with CR LF line ends, with the terminal still
// there for the screens and with no terminal at all.

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using ::testing::IsEmpty;

constexpr ColorMode mode = ColorMode::TrueColor;
constexpr std::string_view lineEnd = "\r\n";

// What the quiz writes to a standard output that is not the console: every line it writes,
// in order, each with its line end, from the question table. The score page and the farewell
// follow when the input went on that far.
class ExpectedOutput {
 public:
  ExpectedOutput& line(std::string_view text = {}) {
    text_.append(text);
    text_.append(lineEnd);
    return *this;
  }
  ExpectedOutput& questions(int count) {
    for (const quiz::Question& question :
         quiz::QuestionBank::all().first(static_cast<std::size_t>(count))) {
      line(titleBar());
      if (question.form == quiz::HeaderForm::Ordinary) {
        line();
        line("This test determents whether you are a real 'guy' or not.");
        line();
        line("In order to determine if you're a real guy the following questions should");
        line("be answered.");
      }
      line();
      line("Question " + std::to_string(question.number) + ":");
      for (const std::string_view text : question.prompt) line(text);
      line();
      for (const std::string_view text : question.options) line(text);
      line();
      line(choosePrompt);
    }
    return *this;
  }
  ExpectedOutput& scorePage(std::string_view scoreRow, std::string_view verdictRow) {
    line(scoreTitleBar()).line(scoreRow).line().line().line().line(verdictRow);
    return line().line().line().line(signOff);
  }
  ExpectedOutput& farewell() { return line(titleBar()).line().line().line().line(thanks); }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Answers with other bytes between them (line ends, spaces, a digit), which are passed over.
constexpr std::string_view answersWithOtherBytes = "c\nb\nc\na\n b 1c\na\nb\na\nc\nc\na\nb\n";

// With a terminal: the screens are drawn on it while the answers come from the file.
TEST(RedirectedInput, DrivesTheQuizToTheFarewellOnTheTerminal) {
  const TemporaryFile input("cbcabcabaccabx");
  LaunchOptions options = quizLaunch(mode);
  options.standardInputFile = input.path();
  TerminalSession session(options);

  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_TRUE(showsScreen(session, farewellScreen(), mode)) << session.screenDump();
  EXPECT_EQ(session.cursor().row, 6);
  EXPECT_EQ(session.cursor().column, 1);
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

// The end of the input ends the program where it is, silently: the last question read stays
// on the screen, with no report.
TEST(RedirectedInput, EndsSilentlyWhereTheInputEnds) {
  const TemporaryFile input("cbca");
  LaunchOptions options = quizLaunch(mode);
  options.standardInputFile = input.path();
  TerminalSession session(options);

  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_TRUE(showsScreen(session, questionScreen(quiz::QuestionBank::question(5)), mode))
      << session.screenDump();
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

// With standard output redirected too and no terminal at all, the texts are all there is.
TEST(NoTerminal, WritesEveryTextToStandardOutput) {
  const TemporaryFile input(std::string(answersWithOtherBytes) + "x");
  const std::optional<DetachedRun> run = runDetached({quizExecutable(), {}, {}, input.path()});
  ASSERT_TRUE(run.has_value()) << "the program did not end";

  EXPECT_EQ(run->status, exitedWith(0)) << run->standardError;
  const std::string expected =
      ExpectedOutput()
          .questions(quiz::questionCount)
          .scorePage("Your score: 13 ", std::string(realGuyLabel) + " 100 ")
          .farewell()
          .text();
  EXPECT_EQ(run->standardOutput, expected);
  EXPECT_EQ(run->standardError, "");
}

TEST(NoTerminal, EndsSilentlyWhereTheInputEnds) {
  const TemporaryFile input("cbca");
  const std::optional<DetachedRun> run = runDetached({quizExecutable(), {}, {}, input.path()});
  ASSERT_TRUE(run.has_value()) << "the program did not end";

  EXPECT_EQ(run->status, exitedWith(0)) << run->standardError;
  EXPECT_EQ(run->standardOutput, ExpectedOutput().questions(5).text());
}

// Standard output redirected while the keyboard is the terminal's: the texts go to standard
// output and the terminal, which only gets the screen's colours, is given back as it was.
TEST(RedirectedOutput, WritesTheTextsToStandardOutputWhileTheKeyboardAnswers) {
  LaunchOptions options = quizLaunch(mode);
  options.captureStandardOutput = true;
  TerminalSession session(options);
  const std::string firstQuestion = ExpectedOutput().questions(1).text();
  ASSERT_TRUE(session.waitUntil([&] { return session.standardOutput() == firstQuestion; }))
      << session.standardOutput();

  session.type("aaabaabacaaba ");
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_EQ(session.standardOutput(), ExpectedOutput()
                                          .questions(quiz::questionCount)
                                          .scorePage("Your score:-3 ", notARealGuy)
                                          .farewell()
                                          .text());
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

}  // namespace
}  // namespace veldran::e2e
