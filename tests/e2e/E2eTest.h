#pragma once
// What the end-to-end tests share: how the quiz is started in a terminal, and the steps that
// walk it from question to question.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "QuizScreens.h"
#include "TerminalHarness.h"

namespace veldran::e2e {

// The program built with the tests, or another build of it named by VELDRAN_E2E_EXECUTABLE.
// Thirteen answers worth a point each, then a key that ends the score page.
inline constexpr std::string_view allAnswersAndAKey = "cbcabcabaccab ";

inline std::string quizExecutable() {
  const char* other = std::getenv("VELDRAN_E2E_EXECUTABLE");
  return other != nullptr && *other != '\0' ? other : VELDRAN_EXECUTABLE;
}

inline LaunchOptions quizLaunch(ColorMode mode = ColorMode::TrueColor,
                                TerminalSize size = {25, 80}) {
  LaunchOptions options;
  options.executable = quizExecutable();
  options.size = size;
  options.environment = colorSetup(mode).environment;
  return options;
}

// Waits until the question's screen is complete, prompt included.
inline ::testing::AssertionResult waitForQuestion(TerminalSession& session, int number) {
  const quiz::Question& question = quiz::QuestionBank::question(number);
  const QuestionLayout layout = layoutOf(question);
  const std::string heading = "Question " + std::to_string(number) + ":";
  if (session.waitUntil([&] {
        return session.text(layout.heading, 1, static_cast<int>(heading.size())) == heading &&
               session.text(layout.choose, 1, static_cast<int>(choosePrompt.size())) ==
                   choosePrompt;
      })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "question " << number << " did not appear; screen:\n"
                                       << session.screenDump();
}

// Answers the questions from the first one on (or from another), one key each, waiting for
// each question first.
inline ::testing::AssertionResult answerQuestions(TerminalSession& session,
                                                  std::string_view answers, int first = 1) {
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto shown = waitForQuestion(session, first + static_cast<int>(i));
    if (!shown) return shown;
    session.type(answers.substr(i, 1));
  }
  return ::testing::AssertionSuccess();
}

// Waits until the emulator shows the expected screen (the program draws in frames, so the
// whole of it may take more than one).
inline ::testing::AssertionResult waitForScreen(TerminalSession& session,
                                                const ExpectedScreen& expected, ColorMode mode) {
  if (session.waitUntil([&] { return showsScreen(session, expected, mode); })) {
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure() << "the screen is not as expected:\n";
  for (const std::string& line : gridMismatches(session, expected, mode)) failure << line << "\n";
  for (const std::string& line : borderMismatches(session, mode, expected.border())) {
    failure << line << "\n";
  }
  return failure << session.screenDump() << "standard error:\n" << session.standardError();
}

inline ::testing::AssertionResult endsWithStatus(TerminalSession& session,
                                                 const ExitStatus& expected) {
  const std::optional<ExitStatus> status = session.waitForExit();
  if (!status) {
    return ::testing::AssertionFailure() << "the program did not end; screen:\n"
                                         << session.screenDump();
  }
  if (*status == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected " << expected << ", got " << *status << "; standard error:\n"
         << session.standardError();
}

// The closing prompt passes over the keys typed during its short pause, which nothing on the
// screen marks the end of: a key is typed again and again until one ends the program.
// Returns how many it took, nothing when the program did not end.
inline std::optional<int> typeUntilEnded(TerminalSession& session, std::string_view key) {
  for (int typed = 1; typed <= 40; ++typed) {
    session.type(key);
    if (session.waitForExit(std::chrono::milliseconds(250))) return typed;
  }
  return std::nullopt;
}

inline ExitStatus exitedWith(int code) {
  return {true, code, false, 0};
}
inline ExitStatus killedBy(int signal) {
  return {false, 0, true, signal};
}

}  // namespace veldran::e2e
