#pragma once
// The quiz's main line: start values, the header, thirteen question screens with their
// answers, the score page and the farewell, once, in that order.

#include <string_view>

#include "console/Console.h"
#include "console/KeyText.h"
#include "quiz/QuestionBank.h"

namespace veldran::quiz {

// The program's name as its reports show it: eight characters.
inline constexpr std::string_view moduleName = "VELDRAN ";

inline constexpr console::ColorTriple bodyColors{7, 1, 1};
inline constexpr console::ColorTriple titleColors{4, 7, 1};
inline constexpr console::ColorTriple headingColors{.foreground = 15};
inline constexpr console::ColorTriple promptColors{.foreground = 7};

inline constexpr std::string_view titleBar =
    "The Quorblaxitude test !!!                                                      ";
inline constexpr std::string_view introductionLine1 =
    "This test determents whether you are a real 'guy' or not.";
inline constexpr std::string_view introductionLine2 =
    "In order to determine if you're a real guy the following questions should";
inline constexpr std::string_view introductionLine3 = "be answered.";
inline constexpr std::string_view choosePrompt = "Choose a, b or c:";

class QuizDriver {
 public:
  explicit QuizDriver(console::Console& console) : console_(console) {}

  // Runs the whole quiz; its last action ends the program.
  [[noreturn]] void run();

 private:
  void showHeader();
  void showQuestion(const Question& question);
  void readAnswer(const Question& question);
  void showScorePage();
  [[noreturn]] void farewell();
  void step(console::StepNumber number) { console_.beginStep(number); }
  void writeLines(std::span<const std::string_view> lines);

  console::Console& console_;
  float score_ = 0;
  // The text of the most recent key poll, shared by the answers and the farewell's wait.
  console::KeyText keyText_;
};

}  // namespace veldran::quiz
