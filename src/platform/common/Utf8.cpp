/*
 * Encodes a code point in one to four bytes, the first marking the length and each later one
 * carrying six bits.
 */
#include "platform/common/Utf8.h"

namespace veldran::platform {

void appendUtf8(std::string& out, char32_t character) {
  const auto byte = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (character < 0x80) {
    byte(character);
  } else if (character < 0x800) {
    byte(0xC0 | (character >> 6));
    byte(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    // U+20AC becomes E2 82 AC: the shifts and masks leave 0x2, 0x02 and 0x2C.
    byte(0xE0 | (character >> 12));
    byte(0x80 | ((character >> 6) & 0x3F));
    byte(0x80 | (character & 0x3F));
  } else {
    byte(0xF0 | (character >> 18));
    byte(0x80 | ((character >> 12) & 0x3F));
    byte(0x80 | ((character >> 6) & 0x3F));
    byte(0x80 | (character & 0x3F));
  }
}

}  // namespace veldran::platform
