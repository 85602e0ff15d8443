/*
 * Plays the quiz once with a fixed string of keys and pairs each screen recorded at a wait, and
 * the one at the ending, with its name by position. The order is checked before anything is
 * copied, so a run that strays yields an empty list, not wrongly named screens.
 */
#include "support/QuizScreens.h"

#include <array>
#include <string>

#include "support/QuizPlay.h"

namespace veldran::bench {
namespace {

constexpr std::array<std::string_view, quizScreenCount> screenNames = {
    "question 1",  "question 2",  "question 3",  "question 4", "question 5",
    "question 6",  "question 7",  "question 8",  "question 9", "question 10",
    "question 11", "question 12", "question 13", "score page", "farewell",
};

}  // namespace

std::vector<QuizScreen> captureQuizScreens() {
  std::string keys(quizAnswers);
  keys.push_back(scorePageKey);
  const testing::QuizPlay played = testing::playQuiz(keys);
  // Each question in order, then the score page, then the ending.
  bool inOrder = played.waits.size() + 1 == screenNames.size() && played.ending.has_value();
  for (std::size_t i = 0; inOrder && i < played.waits.size(); ++i) {
    // Waits 0 to 12 must show questions 1 to 13, and the wait after them question 0.
    const int expected = i < quizAnswers.size() ? static_cast<int>(i + 1) : 0;
    inOrder = played.waits[i].question == expected;
  }
  std::vector<QuizScreen> screens;
  if (!inOrder) return screens;
  for (const testing::WaitingScreen& wait : played.waits) {
    screens.push_back({screenNames[screens.size()], wait.screen});
  }
  screens.push_back({screenNames.back(), *played.ending});
  return screens;
}

}  // namespace veldran::bench
