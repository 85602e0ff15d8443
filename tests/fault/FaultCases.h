#pragma once
// What the fault tests share: the program under test, the answers they give and what the
// quiz shows for them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "FaultTerminal.h"
#include "QuizScreens.h"
#include "TerminalHarness.h"
#include "fuzz/QuizTranscript.h"

namespace veldran::fault {

inline std::string quizExecutable() {
  const char* other = std::getenv("VELDRAN_FAULT_EXECUTABLE");
  return other != nullptr && *other != '\0' ? other : VELDRAN_EXECUTABLE;
}

// The optimised program, for the cases that the sanitizers' runtimes cannot run under; empty
// when it has not been built.
inline std::string releaseExecutable() {
#ifdef VELDRAN_RELEASE_EXECUTABLE
  const char* other = std::getenv("VELDRAN_FAULT_RELEASE_EXECUTABLE");
  const std::string path = other != nullptr && *other != '\0' ? other : VELDRAN_RELEASE_EXECUTABLE;
  return access(path.c_str(), X_OK) == 0 ? path : std::string();
#else
  return {};
#endif
}

// Thirteen answers worth a point each, and a key that ends the score page.
inline constexpr std::string_view fullMarks = "cbcabcabaccab";
inline constexpr std::string_view anyKey = "x";

inline FaultLaunch faultLaunch() {
  FaultLaunch launch;
  launch.executable = quizExecutable();
  launch.environment = e2e::colorSetup(e2e::ColorMode::TrueColor).environment;
  return launch;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Whether the terminal shows the heading and the prompt of a question where the quiz puts them.
inline bool showsQuestion(const FaultTerminal& terminal, int number) {
  const e2e::QuestionLayout layout = e2e::layoutOf(quiz::QuestionBank::question(number));
  const std::string heading = "Question " + std::to_string(number) + ":";
  return terminal.rowText(layout.heading).starts_with(heading) &&
         terminal.rowText(layout.choose).starts_with(e2e::choosePrompt);
}

// Types the answers one by one, each once its question is on the screen.
inline ::testing::AssertionResult answerOnScreen(FaultTerminal& terminal, std::string_view answers,
                                                 int firstQuestion = 1) {
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const int number = firstQuestion + static_cast<int>(i);
    if (!terminal.waitUntil([&] { return showsQuestion(terminal, number); })) {
      return ::testing::AssertionFailure() << "question " << number << " did not appear:\n"
                                           << terminal.screenDump() << terminal.standardError();
    }
    terminal.type(answers.substr(i, 1));
  }
  return ::testing::AssertionSuccess();
}

inline std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Whether every row of the grid shows the text of the expected screen.
inline bool showsText(const FaultTerminal& terminal, const e2e::ExpectedScreen& expected) {
  for (int row = 1; row <= e2e::gridRows; ++row) {
    if (terminal.rowText(row) != expected.rowText(row)) return false;
  }
  return true;
}

inline bool showsFarewell(const FaultTerminal& terminal) {
  return terminal.rowText(5).starts_with(e2e::thanks);
}

// Nothing of the quiz reached the terminal: every row is blank.
inline bool showsNothing(const FaultTerminal& terminal) {
  for (int row = 1; row <= 25; ++row) {
    if (terminal.rowText(row).find_first_not_of(' ') != std::string::npos) return false;
  }
  return true;
}

inline ::testing::AssertionResult endsWith(FaultTerminal& terminal, const ExitStatus& expected) {
  const std::optional<ExitStatus> status = terminal.waitForExit();
  if (!status) {
    return ::testing::AssertionFailure() << "the program did not end; screen:\n"
                                         << terminal.screenDump();
  }
  if (*status == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected " << expected << ", got " << *status << "; standard error:\n"
         << terminal.standardError();
}

inline ExitStatus exitedWith(int code) {
  return {true, code, false, 0};
}
inline ExitStatus killedBy(int signal) {
  return {false, 0, true, signal};
}

// A terminal large enough that a few full repaints fill what it can hold unread.
inline FaultLaunch largeTerminalLaunch(FaultLaunch launch) {
  launch.rows = 100;
  launch.columns = 250;
  return launch;
}

// The terminal stops taking the program's output (its buffer full, as when a terminal window
// hangs) while the program draws: resizes repaint the whole screen and answers bring new
// screens, until the program is blocked writing. The launch must be a large terminal's.
inline ::testing::AssertionResult stallWhileDrawing(FaultTerminal& terminal) {
  if (!terminal.waitUntil([&] { return showsQuestion(terminal, 1); })) {
    return ::testing::AssertionFailure() << "question 1 did not appear:\n" << terminal.screenDump();
  }
  terminal.stopReading();
  for (int round = 0; round < 400; ++round) {
    terminal.resize({round % 2 == 0 ? 99 : 100, 250});
    if (round < 12) terminal.type(fullMarks.substr(static_cast<std::size_t>(round), 1));
    if (terminal.waitUntil([&] { return isBlockedWriting(terminal.programPid()); }, 20ms)) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "the program never blocked writing to the terminal";
}

// A signal sent while the program is blocked writing to a stalled terminal ends it by that
// signal, in about a quarter of a second at most, with the terminal given back.
inline void expectEndedWhileStalled(FaultTerminal& terminal, int signal) {
  terminal.sendSignal(signal);
  // Without reading the terminal: the deadline is 250 ms; this only bounds a hang.
  EXPECT_TRUE(terminal.waitUntil([&] { return hasEnded(terminal.programPid()); }, 5s))
      << "still running after the signal";
  terminal.readAgain();
  EXPECT_TRUE(endsWith(terminal, killedBy(signal)));
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

// Ends the score page once it shows, and expects the farewell, status 0 and the terminal given
// back.
inline void endTheScorePage(FaultTerminal& terminal) {
  ASSERT_TRUE(terminal.waitUntil([&] {
    return terminal.rowText(1).find("Score page") != std::string::npos;
  })) << terminal.screenDump();
  terminal.type(anyKey);
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

}  // namespace veldran::fault
