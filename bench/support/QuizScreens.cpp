#include "support/QuizScreens.h"

#include <array>
#include <string>

#include "quiz/QuizDriver.h"
#include "support/FakeDevices.h"

namespace veldran::bench {
namespace {

constexpr std::array<std::string_view, quizScreenCount> screenNames = {
    "question 1",  "question 2",  "question 3",  "question 4", "question 5",
    "question 6",  "question 7",  "question 8",  "question 9", "question 10",
    "question 11", "question 12", "question 13", "score page", "farewell",
};

}  // namespace

std::vector<QuizScreen> captureQuizScreens() {
  std::vector<QuizScreen> screens;
  testing::FakeMachine machine;
  std::string keys(quizAnswers);
  keys.push_back(scorePageKey);
  std::size_t typed = 0;
  bool extraShowing = false;
  // The console shows its screen each time it starts to wait for a key: that screen is the
  // one the user sees, and the key typed then leads to the next one.
  machine.display.onPresent = [&](const console::TextScreen& screen) {
    if (typed >= keys.size() || screens.size() >= screenNames.size()) {
      extraShowing = true;
      return;
    }
    screens.push_back({screenNames[screens.size()], screen});
    machine.console.keyPressed(
        console::KeyEvent::character(static_cast<std::uint8_t>(keys[typed++])));
  };
  machine.display.onGiveBack = [&](const console::TextScreen& screen) {
    if (screens.size() < screenNames.size())
      screens.push_back({screenNames[screens.size()], screen});
  };
  try {
    machine.console.startProgram(quiz::moduleName,
                                 [&] { quiz::QuizDriver(machine.console).run(); });
  } catch (const testing::ProgramExit&) {
  }
  if (extraShowing || screens.size() != screenNames.size()) screens.clear();
  return screens;
}

}  // namespace veldran::bench
