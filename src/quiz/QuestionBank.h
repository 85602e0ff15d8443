#pragma once
// The quiz's content: thirteen questions in a fixed order, each drawn as one screen. A record
// holds a question's lines together with the numbered steps that write them and wait for its
// answer, so the two cannot disagree.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "console/StepNumber.h"

namespace veldran::quiz {

using console::StepNumber;

enum class HeaderForm { Ordinary, Compact };

enum class Choice { A, B, C };

using Lines = std::span<const std::string_view>;

// Some of a question's lines, written in one step; an entry of no lines is unused, and the
// unused entries come last.
struct LineStep {
  StepNumber step = 0;
  std::size_t lines = 0;
};

// The steps of one question screen and of the wait for its answer.
struct QuestionSteps {
  StepNumber header;                // the header, or question 7's clear and title bar
  std::array<LineStep, 4> prompt;   // the first also writes the empty line and the heading
  std::array<LineStep, 3> options;  // the first also writes the empty line above them
  StepNumber choose;                // the empty line and "Choose a, b or c:"
  StepNumber poll;
  StepNumber testA;
  StepNumber testB;
  StepNumber testC;
  StepNumber pollAgain;
  StepNumber addWeight;
};

// Whether the used entries of lineSteps come first and write exactly count lines between them.
template <std::size_t N>
consteval bool writesAll(const std::array<LineStep, N>& lineSteps, std::size_t count) {
  std::size_t written = 0;
  bool unusedSeen = false;
  for (const LineStep& lineStep : lineSteps) {
    if (lineStep.lines == 0) {
      unusedSeen = true;
    } else if (unusedSeen) {
      return false;
    }
    written += lineStep.lines;
  }
  return lineSteps.front().lines > 0 && written == count;
}

struct Question {
  // Only built while compiling, and only when its steps write exactly its lines: every step
  // writes at least one line and no line is left over, so no step can run past the end.
  consteval Question(int number, HeaderForm form, Lines prompt, Lines options,
                     std::array<float, 3> weights, QuestionSteps steps)
      : number(number),
        form(form),
        prompt(prompt),
        options(options),
        weights(weights),
        steps(steps) {
    if (!writesAll(steps.prompt, prompt.size()) || !writesAll(steps.options, options.size())) {
      throw "the steps of a question must write exactly its lines";
    }
  }

  int number;
  HeaderForm form;
  // Each line is written unchanged on a row of its own.
  Lines prompt;
  // The lines of options a, b and c, one after the other; each option's first line begins
  // with its letter.
  Lines options;
  std::array<float, 3> weights;
  QuestionSteps steps;

  [[nodiscard]] float weight(Choice choice) const {
    return weights[static_cast<std::size_t>(choice)];
  }
};

inline constexpr int questionCount = 13;

class QuestionBank {
 public:
  // The thirteen records in order.
  static std::span<const Question> all();
  // The record of a question by its number, 1 to 13.
  static const Question& question(int number);
};

}  // namespace veldran::quiz
