// The quiz's screens on the headless console, cell by cell, and the locations its reports
// name.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quiz/QuestionBank.h"
#include "quiz/QuizDriver.h"
#include "support/FakeDevices.h"
#include "support/QuizPlay.h"
#include "support/ScorePage.h"

namespace veldran::quiz {
namespace {

using console::Cell;
using console::TextScreen;
using testing::FakeMachine;

constexpr std::uint8_t body = 0x17;
constexpr std::uint8_t title = 0x74;
constexpr std::uint8_t heading = 0x1F;

// What a screen should hold: a text and its attribute per row; the rest of every row blank
// light grey on blue.
struct ExpectedScreen {
  std::array<std::pair<std::string, std::uint8_t>, 25> rows{};
  int rowAfterChoose = 0;

  void put(int row, std::string_view text, std::uint8_t attribute) {
    rows[static_cast<std::size_t>(row - 1)] = {std::string(text), attribute};
  }
};

// Builds the expected screen of a question from its record, independently of the driver.
ExpectedScreen expectedScreenOf(const Question& question) {
  ExpectedScreen expected;
  int row = 1;
  expected.put(row++, titleBar, title);
  if (question.form == HeaderForm::Ordinary) {
    ++row;
    expected.put(row++, introductionLine1, body);
    ++row;
    expected.put(row++, introductionLine2, body);
    expected.put(row++, introductionLine3, body);
  }
  ++row;
  expected.put(row++, "Question " + std::to_string(question.number) + ":", heading);
  for (const std::string_view line : question.prompt) expected.put(row++, line, body);
  ++row;
  for (const std::string_view line : question.options) expected.put(row++, line, body);
  ++row;
  expected.put(row++, choosePrompt, body);
  expected.rowAfterChoose = row;
  return expected;
}

void expectScreen(const TextScreen& screen, const ExpectedScreen& expected) {
  for (int row = 1; row <= 25; ++row) {
    const auto& [text, attribute] = expected.rows[static_cast<std::size_t>(row - 1)];
    for (int column = 1; column <= 80; ++column) {
      const auto index = static_cast<std::size_t>(column - 1);
      const Cell want = index < text.size()
                            ? Cell{static_cast<std::uint8_t>(text[index]), attribute}
                            : Cell{' ', text.empty() || attribute != title ? body : title};
      const Cell got = screen.cell(row, column);
      if (got != want) {
        ADD_FAILURE() << "row " << row << " column " << column << ": got '" << got.character
                      << "' 0x" << std::hex << int{got.attribute} << ", want '" << want.character
                      << "' 0x" << int{want.attribute};
        return;
      }
    }
  }
  EXPECT_EQ(screen.cursor(), (console::Position{expected.rowAfterChoose, 1}));
}

TEST(QuestionScreens, EachIsExactCellByCell) {
  // A key that answers nothing first, then the answer: each question is seen twice.
  const testing::QuizPlay play = testing::playQuiz("xcxbxcxaxbxcxaxbxaxcxcxaxbx");
  ASSERT_EQ(play.waits.size(), 27U);
  for (const Question& question : QuestionBank::all()) {
    SCOPED_TRACE("question " + std::to_string(question.number));
    const auto first = static_cast<std::size_t>(2 * (question.number - 1));
    expectScreen(play.waits[first].screen, expectedScreenOf(question));
    // A key that is not an answer changes nothing on the screen.
    expectScreen(play.waits[first + 1].screen, expectedScreenOf(question));
  }
  EXPECT_EQ(testing::scoreRowShown(play.waits.back().screen), testing::scoreRow(13.0F));
}

TEST(QuestionScreens, KeysTypedAheadAnswerTheNextQuestions) {
  FakeMachine machine;
  std::vector<TextScreen> screens;
  machine.display.onPresent = [&](const TextScreen& screen) {
    screens.push_back(screen);
    if (screens.size() == 1) machine.type("bB");  // answers questions 1 and 2 at once
    if (screens.size() == 2) machine.type("cabcabaccab!");
  };
  machine.run([&] { QuizDriver(machine.console).run(); });
  ASSERT_GE(screens.size(), 2U);
  expectScreen(screens[1], expectedScreenOf(QuestionBank::question(3)));
}

TEST(QuestionScreens, OnlyLettersAOrBOrCInEitherCaseAnswer) {
  // Answered with capitals, with every kind of key that must be passed over in between.
  FakeMachine machine;
  int waits = 0;
  std::string scoreRowShown;
  machine.display.onPresent = [&](const TextScreen& screen) {
    if (const auto row = testing::scoreRowShown(screen)) {
      scoreRowShown = *row;
      machine.type('!');
    }
    if (waits++ > 0) return;
    machine.type("d1 \r\x1bz");
    machine.type(console::KeyEvent::extended(72));
    machine.type(console::KeyEvent::extended(30, false, true));  // Alt+A is not "a"
    machine.type("CBCABCABACCAB");
  };
  machine.run([&] { QuizDriver(machine.console).run(); });
  EXPECT_EQ(scoreRowShown, testing::scoreRow(13.0F));
  EXPECT_EQ(testing::rowText(machine.console.screen(), 5).substr(0, 30),
            "Thanx for using this software!");
}

// Answers to the questions from the given one on whose weights add up to score, found from
// the weights of the question table; none when no answers reach it.
std::optional<std::string> answersScoring(float score, std::size_t from = 0) {
  const std::span<const Question> rest = QuestionBank::all().subspan(from);
  if (rest.empty()) return score == 0.0F ? std::optional<std::string>("") : std::nullopt;
  float most = 0;
  float least = 0;
  for (const Question& question : rest) {
    most += std::max({question.weights[0], question.weights[1], question.weights[2]});
    least += std::min({question.weights[0], question.weights[1], question.weights[2]});
  }
  if (score > most || score < least) return std::nullopt;
  for (const Choice choice : {Choice::A, Choice::B, Choice::C}) {
    if (auto others = answersScoring(score - rest.front().weight(choice), from + 1)) {
      return static_cast<char>('a' + static_cast<int>(choice)) + *others;
    }
  }
  return std::nullopt;
}

struct ScorePageCase {
  float score;
  std::string scoreRow;
  std::string verdictRow;
};

TEST(ScorePage, ShowsTheScoreAndTheVerdictForEveryReachableScore) {
  std::vector<ScorePageCase> cases;
  const std::array<std::string, 7> percentages = {"25", "37.5", "50", "62.5", "75", "87.5", "100"};
  const std::array<std::string, 33> scoreTexts = {
      "-3",   "-2.5", "-2",   "-1.5", "-1",   "-.5",   " 0",   " .5",   " 1",   " 1.5",  " 2",
      " 2.5", " 3",   " 3.5", " 4",   " 4.5", " 5",    " 5.5", " 6",    " 6.5", " 7",    " 7.5",
      " 8",   " 8.5", " 9",   " 9.5", " 10",  " 10.5", " 11",  " 11.5", " 12",  " 12.5", " 13"};
  for (std::size_t i = 0; i < scoreTexts.size(); ++i) {
    const float score = -3.0F + 0.5F * static_cast<float>(i);
    const std::string verdict =
        score < 10 ? "You are not a real guy, which probably is better than realy being one."
                   : "You are a real guy and your guy-percentage is: " +
                         percentages[static_cast<std::size_t>((score - 10) * 2)] + " ";
    cases.push_back({score, "Your score:" + scoreTexts[i] + " ", verdict});
  }
  for (const ScorePageCase& c : cases) {
    SCOPED_TRACE(c.scoreRow);
    // The whole quiz, answered to reach the score; the page as it waits for its key.
    const std::optional<std::string> answers = answersScoring(c.score);
    ASSERT_TRUE(answers.has_value());
    const testing::QuizPlay play = testing::playQuiz(*answers + " ");
    ASSERT_FALSE(play.waits.empty());
    ASSERT_EQ(play.waits.back().question, 0);
    const TextScreen& screen = play.waits.back().screen;
    auto rowIs = [&](int row, const std::string& text) {
      EXPECT_EQ(testing::rowText(screen, row), text + std::string(80 - text.size(), ' '))
          << "row " << row;
    };
    rowIs(1, "The Quorblaxitude test !!!" + std::string(36, ' ') + "Score page !!!!!!!");
    rowIs(2, c.scoreRow);
    for (const int row : {3, 4, 5, 7, 8, 9, 11}) rowIs(row, "");
    rowIs(6, c.verdictRow);
    rowIs(10, "        Well . . . . . . .......... doegie !!!!!");
    EXPECT_EQ(screen.cell(1, 80).attribute, title);
    EXPECT_EQ(screen.cell(2, 1).attribute, body);
    EXPECT_EQ(screen.cell(25, 80).attribute, body);
    EXPECT_EQ(screen.cursor(), (console::Position{11, 1}));
  }
}

TEST(Farewell, AnyKeyThatGivesAKeyTextEndsTheWait) {
  struct Case {
    const char* name;
    console::KeyEvent key;
    bool endsTheWait;
  };
  const Case cases[] = {
      {"Escape", console::KeyEvent::character(27), true},
      {"Up", console::KeyEvent::extended(72), true},
      {"Ctrl+C", console::KeyEvent::character(3), true},
      {"Ctrl+Up, a dropped code", console::KeyEvent::extended(141, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    int scorePageWaits = 0;
    machine.display.onPresent = [&](const TextScreen& screen) {
      if (testing::rowText(screen, 1).find("Score page") == std::string::npos) return;
      // The first time the key under test; if the page is still waiting, any key.
      machine.type(++scorePageWaits == 1 ? c.key : console::KeyEvent::character('x'));
    };
    machine.type("cbcabcabaccab");
    machine.run([&] { QuizDriver(machine.console).run(); });
    EXPECT_EQ(scorePageWaits, c.endsTheWait ? 1 : 2);
    const TextScreen& screen = machine.console.screen();
    EXPECT_EQ(testing::rowText(screen, 5).substr(0, 31), "Thanx for using this software! ");
    EXPECT_EQ(screen.cell(5, 1).attribute, 0x0E);
    EXPECT_EQ(screen.cell(1, 1).attribute, title);
    EXPECT_EQ(screen.cell(2, 1), (Cell{' ', 0x07}));
    EXPECT_EQ(screen.cell(25, 80), (Cell{' ', 0x07}));
    EXPECT_EQ(screen.cursor(), (console::Position{6, 1}));
    EXPECT_EQ(screen.foreground(), 7);
    EXPECT_EQ(screen.border(), 0);
    EXPECT_TRUE(machine.display.givenBack);
  }
}

// The farewell's last step ends the program: a break or a pause typed while the farewell is
// drawn comes too late to act, and the farewell line is the last thing written.
TEST(Farewell, ARequestTypedWhileItIsDrawnIsNotActedOn) {
  const std::string_view thanks = "Thanx for using this software!";
  struct Case {
    const char* name;
    console::KeyEvent key;
  };
  const Case cases[] = {
      {"Ctrl+Break", {console::PcKey::Break, false, true, false, std::nullopt}},
      {"Ctrl+Num Lock", {console::PcKey::NumLock, false, true, false, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    machine.system.outputIsConsole = false;
    bool farewellWritten = false;
    bool pausedAfterIt = false;
    machine.output.onWrite = [&](std::string_view text) {
      if (text != thanks) return;
      farewellWritten = true;
      machine.type(c.key);
    };
    machine.display.onPresent = [&](const TextScreen&) {
      if (!farewellWritten || !machine.notices.inPause()) return;
      pausedAfterIt = true;
      machine.type('x');  // resumes, so that the run can end
    };
    machine.type("cbcabcabaccab ");
    EXPECT_EQ(machine.run([&] { QuizDriver(machine.console).run(); }), 0);
    ASSERT_TRUE(farewellWritten);
    EXPECT_TRUE(machine.output.bytes.ends_with(std::string(thanks) + "\r\n"))
        << machine.output.bytes.substr(machine.output.bytes.size() - 40);
    EXPECT_FALSE(pausedAfterIt);
    EXPECT_EQ(machine.console.failureCode(), console::message::none);
  }
}

// Every report names the step in which the failing write stood.
TEST(FatalReports, NameTheStepOfTheFailingOperation) {
  struct Case {
    std::string failingText;
    std::string step;
  };
  const Case cases[] = {
      {std::string(titleBar), "30"},
      {std::string(introductionLine1), "40"},
      {std::string(introductionLine3), "50"},
      {"Question 1:", "70"},
      {std::string(choosePrompt), "140"},
      {"Question 7:", "700"},
      {"Your score:", "1400"},
      {"        Well . . . . . . .......... doegie !!!!!", "1530"},
      {"Thanx for using this software!", "1550"},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.system.outputIsConsole = false;
    machine.system.inputIsConsole = false;
    machine.input = testing::ScriptedInput("cbcabcabaccab ");
    machine.output.failWith = console::message::deviceFault;
    machine.output.failOnText = c.failingText;
    machine.run([&] { QuizDriver(machine.console).run(); });
    EXPECT_EQ(machine.console.failureCode(), console::message::deviceFault) << c.failingText;
    // The report itself could not be written; the test reads what was offered to the output.
    EXPECT_EQ(testing::reportedStep(machine.output.offered), std::stoi(c.step)) << c.failingText;
  }
}

TEST(FatalReports, AFailedReadAtAQuestionNamesItsPollStep) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  machine.system.inputIsConsole = false;
  machine.input = testing::ScriptedInput("c");
  machine.input.failAtEnd = console::message::deviceIoError;
  machine.run([&] { QuizDriver(machine.console).run(); });
  const std::string& out = machine.output.bytes;
  const std::string report = "\r\nDevice I/O error in line 240 of module VELDRAN  at address 1000:";
  ASSERT_NE(out.find(report), std::string::npos) << out.substr(out.size() - 100);
  EXPECT_TRUE(out.ends_with("0F01\r\n"));  // step 240, the poll being its first operation
}

}  // namespace
}  // namespace veldran::quiz
