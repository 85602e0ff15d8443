// The thirteen question screens and their answers, drawn by one routine over the question
// table, whose records also number the steps; a fatal report names the step it happened in.

#include <string>

#include "quiz/QuizDriver.h"

namespace veldran::quiz {
namespace {

std::string headingOf(const Question& question) {
  return "Question " + std::to_string(question.number) + ":";
}

// Hands out a question's lines to the steps that write them, in order.
class LineCursor {
 public:
  explicit LineCursor(std::span<const std::string_view> lines) : lines_(lines) {}
  std::span<const std::string_view> take(std::size_t count) {
    const auto taken = lines_.subspan(0, count);
    lines_ = lines_.subspan(count);
    return taken;
  }

 private:
  std::span<const std::string_view> lines_;
};

}  // namespace

void QuizDriver::showQuestion(const Question& question) {
  const QuestionSteps& steps = question.steps;
  step(steps.header);
  if (question.form == HeaderForm::Ordinary) {
    showHeader();
  } else {
    console_.clearScreen();
    console_.setColors(titleColors);
    console_.writeLine(titleBar);
  }

  LineCursor prompt(question.prompt);
  for (const LineStep& lineStep : steps.prompt) {
    if (lineStep.lines == 0) break;
    step(lineStep.step);
    if (&lineStep == &steps.prompt.front()) {
      console_.writeLine("");
      // The compact form comes from the title colours, so all three numbers are set again.
      console_.setColors(question.form == HeaderForm::Ordinary ? headingColors
                                                               : console::ColorTriple{15, 1, 1});
      console_.writeLine(headingOf(question));
      console_.setColors(promptColors);
    }
    writeLines(prompt.take(lineStep.lines));
  }

  LineCursor options(question.options);
  for (const LineStep& lineStep : steps.options) {
    if (lineStep.lines == 0) break;
    step(lineStep.step);
    if (&lineStep == &steps.options.front()) console_.writeLine("");
    writeLines(options.take(lineStep.lines));
  }

  step(steps.choose);
  console_.writeLine("");
  console_.writeLine(choosePrompt);
}

// Polls until a, b or c arrives in either case; every other key is passed over.
void QuizDriver::readAnswer(const Question& question) {
  using console::keyText;
  const QuestionSteps& steps = question.steps;
  Choice choice{};
  for (;;) {
    step(steps.poll);
    keyText_ = console_.KeyPoll();
    step(steps.testA);
    if (keyText_ == keyText('a') || keyText_ == keyText('A')) {
      choice = Choice::A;
      break;
    }
    step(steps.testB);
    if (keyText_ == keyText('b') || keyText_ == keyText('B')) {
      choice = Choice::B;
      break;
    }
    step(steps.testC);
    if (keyText_ == keyText('c') || keyText_ == keyText('C')) {
      choice = Choice::C;
      break;
    }
    step(steps.pollAgain);
    if (keyText_.empty()) console_.awaitInput();
  }
  step(steps.addWeight);
  score_ += question.weight(choice);
}

}  // namespace veldran::quiz
