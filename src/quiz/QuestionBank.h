#pragma once
// The quiz's content: thirteen questions in a fixed order, each drawn as one screen.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace veldran::quiz {

enum class HeaderForm { Ordinary, Compact };

enum class Choice { A, B, C };

struct Question {
  int number;
  HeaderForm form;
  // Each line is written unchanged on a row of its own.
  std::span<const std::string_view> prompt;
  // The lines of options a, b and c, one after the other; optionLines says how many each has.
  std::span<const std::string_view> options;
  std::array<std::size_t, 3> optionLines;
  std::array<float, 3> weights;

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
