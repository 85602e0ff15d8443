#pragma once
// The screens the quiz shows, one for every wait for a key and the last one at the ending,
// computed by running the real quiz script on the benchmark's fake machine.

#include <string_view>
#include <vector>

#include "console/TextScreen.h"

namespace veldran::bench {

// The answers that lead through every question; one more key ends the score page.
inline constexpr std::string_view quizAnswers = "cbcabcabaccab";
inline constexpr char scorePageKey = 'x';

// Question 1 to 13, the score page and the farewell: fifteen screens.
inline constexpr int quizScreenCount = 15;

struct QuizScreen {
  std::string_view name;
  console::TextScreen screen;
};

// Runs the quiz once with the answers above. Empty when the quiz did not show the fifteen
// screens in order.
std::vector<QuizScreen> captureQuizScreens();

}  // namespace veldran::bench
