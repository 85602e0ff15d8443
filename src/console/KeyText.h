#pragma once
// The result of a key poll: empty (no key), one byte (a character key as typed) or two bytes
// (0 and the PC extended code of a special key). A plain value: a poll never allocates.

#include <array>
#include <cstdint>
#include <string_view>

namespace veldran::console {

class KeyText {
 public:
  constexpr KeyText() = default;
  static constexpr KeyText character(std::uint8_t code) { return KeyText{1, code, 0}; }
  static constexpr KeyText extended(std::uint8_t code) { return KeyText{2, 0, code}; }

  [[nodiscard]] constexpr std::size_t size() const { return length_; }
  [[nodiscard]] constexpr bool empty() const { return length_ == 0; }
  [[nodiscard]] constexpr std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  [[nodiscard]] std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), length_};
  }

  // Equal exactly when the lengths and the bytes are the same: no case folding.
  friend constexpr bool operator==(const KeyText& a, const KeyText& b) {
    return a.length_ == b.length_ && a.bytes_[0] == b.bytes_[0] && a.bytes_[1] == b.bytes_[1];
  }

 private:
  constexpr KeyText(std::uint8_t length, std::uint8_t first, std::uint8_t second)
      : bytes_{first, second}, length_(length) {}

  // Unused bytes stay 0, so the comparison above can look at both.
  std::array<std::uint8_t, 2> bytes_{};
  std::uint8_t length_ = 0;
};

// The one shared empty key text.
inline constexpr KeyText noKey{};

// A one-letter text, for the comparisons of the quiz.
constexpr KeyText keyText(char letter) {
  return KeyText::character(static_cast<std::uint8_t>(letter));
}

}  // namespace veldran::console
