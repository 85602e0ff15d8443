#pragma once
// The text of a single-precision number as the console writes it: a sign slot (space or
// "-"), at most seven significant digits, no 0 before the point, and an exponent part for
// very large or very small magnitudes.

#include <array>
#include <compare>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace veldran::console {

class NumberText {
 public:
  // Sign slot, one digit, point, six digits, "E", sign, two digits.
  static constexpr std::size_t capacity = 13;
  // What is written: the text and the one space after it.
  static constexpr std::size_t pieceCapacity = capacity + 1;

  [[nodiscard]] std::string_view view() const { return {characters_.data(), length_}; }
  // The text followed by its space, as writeNumberLine places it: one piece for the room
  // check. The slot after the last character always holds that space.
  [[nodiscard]] std::string_view piece() const { return {characters_.data(), length_ + 1}; }
  void append(char character) {
    // The slot past the capacity is the piece's space, never a character of the text.
    if (length_ == capacity) throw std::length_error("a number text has at most 13 characters");
    characters_[length_++] = character;
  }
  void append(std::string_view text) {
    for (const char character : text) append(character);
  }

 private:
  static constexpr std::array<char, pieceCapacity> spaces() {
    std::array<char, pieceCapacity> blank{};
    blank.fill(' ');
    return blank;
  }

  std::array<char, pieceCapacity> characters_ = spaces();
  std::size_t length_ = 0;
};

NumberText formatNumber(float value);

// Exact comparison as stored; unordered when either value is not a number.
std::partial_ordering compareNumbers(float first, float second);

}  // namespace veldran::console
