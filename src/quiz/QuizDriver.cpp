#include "quiz/QuizDriver.h"

namespace veldran::quiz {

void QuizDriver::run() {
  step(10);
  score_ = 0;
  step(20);
  console_.setColors(bodyColors);
  console_.clearScreen();
  for (const Question& question : QuestionBank::all()) {
    showQuestion(question);
    readAnswer(question);
  }
  showScorePage();
  farewell();
}

// Draws the title bar and the introduction on a freshly cleared screen; the colours in force
// always have background and border 1, so the screen clears to blue.
void QuizDriver::showHeader() {
  step(30);
  console_.clearScreen();
  console_.setColors(titleColors);
  console_.writeLine(titleBar);
  step(40);
  console_.setColors(bodyColors);
  console_.writeLine("");
  console_.writeLine(introductionLine1);
  step(50);
  console_.writeLine("");
  console_.writeLine(introductionLine2);
  console_.writeLine(introductionLine3);
  step(55);  // back to the question that called for the header
}

void QuizDriver::writeLines(std::span<const std::string_view> lines) {
  for (const std::string_view line : lines) console_.writeLine(line);
}

}  // namespace veldran::quiz
