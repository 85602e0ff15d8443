// Waits for any key on the score page, shows the farewell screen on black and ends.

#include "quiz/QuizDriver.h"

namespace veldran::quiz {
namespace {

constexpr std::string_view thanks = "Thanx for using this software!";

}  // namespace

void QuizDriver::farewell() {
  do {
    step(1540);
    keyText_ = console_.KeyPoll();
    if (keyText_.empty()) console_.awaitInput();
  } while (keyText_.empty());

  step(1550);
  console_.setColors({7, 0, 0});
  console_.clearScreen();
  console_.setColors(titleColors);
  console_.writeLine(titleBar);
  console_.setColors({14, 0, 0});
  console_.writeLine("");
  console_.writeLine("");
  console_.writeLine("");
  console_.writeLine(thanks);
  console_.setColors({.foreground = 7});
  // Still step 1550: no step may begin after the farewell, or a break or pause typed while
  // it was drawn would act on the finished screen.
  console_.endProgram();
}

}  // namespace veldran::quiz
