// The thirteen question screens and their answers, drawn by one routine over the question
// table. Every step of the script is numbered; a fatal report names the step it happened in.

#include <array>
#include <string>

#include "quiz/QuizDriver.h"

namespace veldran::quiz {
namespace {

using console::StepNumber;

// Some of a question's lines, written in one step.
struct LineStep {
  StepNumber step = 0;
  std::size_t lines = 0;  // 0 marks an unused entry
};

// The steps of one question screen and of the wait for its answer.
struct ScreenSteps {
  StepNumber header;                // the header, or question 7's clear and title bar
  std::array<LineStep, 4> prompt;   // the first also holds the empty line and the heading
  std::array<LineStep, 3> options;  // the first also holds the empty line above them
  StepNumber choose;                // the empty line and "Choose a, b or c:"
  StepNumber poll;
  StepNumber testA;
  StepNumber testB;
  StepNumber testC;
  StepNumber pollAgain;
  StepNumber addWeight;
};

// clang-format off
constexpr std::array<ScreenSteps, questionCount> screenSteps = {{
//  header  prompt (step, lines)                       options (step, lines)             choose poll  a     b     c     again add
    {60,   {{{70, 1}, {80, 1}, {90, 1}, {100, 3}}},   {{{130, 3}}},                     140,   150,  160,  170,  180,  190,  200},
    {205,  {{{210, 1}}},                              {{{220, 3}}},                     230,   240,  250,  260,  270,  280,  290},
    {295,  {{{300, 1}}},                              {{{320, 1}, {321, 3}, {322, 2}}}, 330,   340,  350,  360,  370,  380,  390},
    {395,  {{{400, 1}}},                              {{{420, 7}, {421, 3}}},           430,   440,  450,  460,  470,  480,  490},
    {495,  {{{500, 1}}},                              {{{520, 3}}},                     530,   540,  550,  560,  570,  580,  590},
    {595,  {{{600, 1}}},                              {{{620, 3}}},                     630,   640,  650,  660,  670,  680,  685},
    {690,  {{{700, 8}}},                              {{{710, 6}}},                     730,   740,  750,  760,  770,  780,  790},
    {795,  {{{800, 4}}},                              {{{810, 5}}},                     830,   840,  850,  860,  870,  880,  890},
    {895,  {{{900, 2}}},                              {{{920, 3}}},                     930,   940,  950,  960,  970,  980,  990},
    {1000, {{{1010, 1}}},                             {{{1020, 5}}},                    1030,  1040, 1050, 1060, 1070, 1080, 1090},
    {1100, {{{1110, 3}}},                             {{{1120, 4}}},                    1130,  1140, 1150, 1160, 1170, 1180, 1190},
    {1200, {{{1210, 1}}},                             {{{1220, 3}}},                    1230,  1240, 1250, 1260, 1270, 1280, 1290},
    {1300, {{{1310, 1}}},                             {{{1320, 3}}},                    1330,  1340, 1350, 1360, 1370, 1375, 1380},
}};
// clang-format on

const ScreenSteps& stepsOf(const Question& question) {
  return screenSteps[static_cast<std::size_t>(question.number - 1)];
}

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
  const ScreenSteps& steps = stepsOf(question);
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
  const ScreenSteps& steps = stepsOf(question);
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
