// The page after the thirteenth answer: the score, the verdict and the guy-percentage.

#include "console/NumberText.h"
#include "quiz/QuizDriver.h"

namespace veldran::quiz {
namespace {

constexpr std::string_view scoreTitleBar =
    "The Quorblaxitude test !!!                                    Score page !!!!!!!";
constexpr std::string_view scoreLabel = "Your score:";
constexpr std::string_view realGuyLabel = "You are a real guy and your guy-percentage is:";
constexpr std::string_view notARealGuy =
    "You are not a real guy, which probably is better than realy being one.";
constexpr std::string_view signOff = "        Well . . . . . . .......... doegie !!!!!";

// 9 points are 0 per cent and 13 points are 100, 25 per cent a point.
float guyPercentage(float score) {
  return (score - 9.0F) / 4.0F * 100.0F;
}

}  // namespace

void QuizDriver::showScorePage() {
  step(1390);
  console_.clearScreen();
  console_.setColors(titleColors);
  console_.writeLine(scoreTitleBar);
  step(1393);
  console_.setColors(bodyColors);
  step(1396);
  const float percentage = guyPercentage(score_);
  step(1400);
  console_.writeText(scoreLabel);
  console_.writeNumberLine(score_);
  console_.writeLine("");
  console_.writeLine("");
  console_.writeLine("");
  step(1410);
  if (console::compareNumbers(score_, 10.0F) >= 0) {
    step(1500);
    console_.writeText(realGuyLabel);
    console_.writeNumberLine(percentage);
    step(1505);  // on to the sign-off
  } else {
    step(1510);
    console_.writeLine(notARealGuy);
  }
  step(1530);
  console_.writeLine("");
  console_.writeLine("");
  console_.writeLine("");
  console_.writeLine(signOff);
}

}  // namespace veldran::quiz
