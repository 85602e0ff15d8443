// Ending the quiz before its end: the break key (or the interrupt signal, which stands for it)
// with its closing prompt, and the signals that end the process, after each of which the
// terminal must be as it was before the program started.

#include <csignal>

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using ::testing::IsEmpty;

constexpr ColorMode mode = ColorMode::TrueColor;
constexpr std::string_view breakNotice = "*Break*";
constexpr std::string_view closingPrompt = "Hit any key to return to system";

struct BreakCase {
  const char* name;
  int question;
  std::string answersBefore;
  bool bySignal;  // SIGINT instead of the key
  friend void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }
};

class BreakTest : public ::testing::TestWithParam<BreakCase> {};

// The notice goes where the next line would have started, the row below the prompt, keeping
// the colours of the cells there; the closing prompt follows on the next row, and a key
// typed after it ends the program normally, with the question still on the screen.
TEST_P(BreakTest, ReportsTheBreakAndEndsOnTheNextKey) {
  const BreakCase& c = GetParam();
  TerminalSession session(quizLaunch(mode));
  ASSERT_TRUE(answerQuestions(session, c.answersBefore));
  ASSERT_TRUE(waitForQuestion(session, c.question));

  if (c.bySignal) {
    session.sendSignal(SIGINT);
  } else {
    session.type("\x1c");  // Ctrl+\ .
  }
  const quiz::Question& question = quiz::QuestionBank::question(c.question);
  const int noticeRow = layoutOf(question).choose + 1;
  ExpectedScreen expected = questionScreen(question);
  expected.write(noticeRow, 1, breakNotice, pc::lightGrey, pc::blue);
  expected.write(noticeRow + 1, 1, closingPrompt, pc::lightGrey, pc::blue);
  ASSERT_TRUE(waitForScreen(session, expected, mode));

  ASSERT_TRUE(typeUntilEnded(session, "k")) << session.screenDump();
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_TRUE(showsScreen(session, expected, mode)) << session.screenDump();
  // The write position follows the prompt's line end, but never below row 24.
  EXPECT_EQ(session.cursor().row, std::min(noticeRow + 2, 24));
  EXPECT_EQ(session.cursor().column, 1);
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakTest,
                         ::testing::Values(BreakCase{"KeyAtQuestion1", 1, "", false},
                                           BreakCase{"KeyAtQuestion4", 4, "cbc", false},
                                           BreakCase{"SignalAtQuestion7", 7, "cbcabc", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndingSignalCase {
  const char* name;
  int signal;
  friend void PrintTo(const EndingSignalCase& c, std::ostream* out) { *out << c.name; }
};

class EndingSignalTest : public ::testing::TestWithParam<EndingSignalCase> {};

// Whether asked to end (terminate, hang-up, quit) or crashing (a segmentation fault sent with
// kill), the program gives the terminal back first and then lets the signal end it.
TEST_P(EndingSignalTest, GivesTheTerminalBackThenDiesOfTheSignal) {
  const EndingSignalCase& c = GetParam();
  TerminalSession session(quizLaunch(mode));
  ASSERT_TRUE(answerQuestions(session, "cb"));
  ASSERT_TRUE(waitForQuestion(session, 3));
  ASSERT_FALSE(session.cursor().visible);

  session.sendSignal(c.signal);
  EXPECT_TRUE(endsWithStatus(session, killedBy(c.signal)));
  EXPECT_THAT(givenBackProblems(session), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(EndingSignalCase{"Terminate", SIGTERM},
                                           EndingSignalCase{"HangUp", SIGHUP},
                                           EndingSignalCase{"Quit", SIGQUIT},
                                           EndingSignalCase{"SegmentationFault", SIGSEGV},
                                           EndingSignalCase{"Abort", SIGABRT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop gives the terminal back for as long as the program is stopped. On continuing, the
// program takes the terminal again as it finds it then, draws the question anew over whatever
// was shown meanwhile, and goes on where it was; at its end it leaves the settings it found.
TEST(SuspendAndResume, GivesTheTerminalBackWhileStoppedAndRepaintsAfter) {
  TerminalSession session(quizLaunch(mode));
  ASSERT_TRUE(answerQuestions(session, "cb"));
  ASSERT_TRUE(waitForQuestion(session, 3));

  session.sendSignal(SIGTSTP);
  ASSERT_TRUE(session.waitUntil([&] { return givenBackProblems(session).empty(); }))
      << ::testing::PrintToString(givenBackProblems(session));

  // A shell has the terminal meanwhile: it clears the screen and changes a setting.
  session.writeAsAnotherProgram("\x1b[0m\x1b[2J\x1b[H$ ");
  ASSERT_TRUE(session.waitForText(1, 1, "$ "));
  termios changed = session.settingsNow();
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  session.changeSettings(changed);

  session.sendSignal(SIGCONT);
  const quiz::Question& question3 = quiz::QuestionBank::question(3);
  ASSERT_TRUE(waitForScreen(session, questionScreen(question3), mode));
  EXPECT_FALSE(session.cursor().visible);
  EXPECT_EQ(session.privateMode(7), std::optional<bool>(false));

  ASSERT_TRUE(answerQuestions(session, "cab", 3));
  session.type("cabaccab ");
  EXPECT_TRUE(waitForScreen(session, farewellScreen(), mode));
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_THAT(termiosDifferences(changed, session.settingsNow()), IsEmpty());
  EXPECT_TRUE(session.cursor().visible);
  EXPECT_TRUE(session.autowrap());
  EXPECT_TRUE(session.pen().isReset()) << session.pen();
}

}  // namespace
}  // namespace veldran::e2e
