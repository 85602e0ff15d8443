#pragma once
// The text of a single-precision number as the console writes it: a sign slot (space or
// "-"), at most seven significant digits, no 0 before the point, and an exponent part for
// very large or very small magnitudes.

#include <array>
#include <compare>
#include <cstddef>
#include <string_view>

namespace veldran::console {

class NumberText {
 public:
  // Sign slot, one digit, point, six digits, "E", sign, two digits.
  static constexpr std::size_t capacity = 13;

  [[nodiscard]] std::string_view view() const { return {characters_.data(), length_}; }
  void append(char character) { characters_[length_++] = character; }
  void append(std::string_view text) {
    for (const char character : text) append(character);
  }

 private:
  std::array<char, capacity> characters_{};
  std::size_t length_ = 0;
};

NumberText formatNumber(float value);

// Exact comparison as stored; unordered when either value is not a number.
std::partial_ordering compareNumbers(float first, float second);

}  // namespace veldran::console
