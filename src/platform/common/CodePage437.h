#pragma once
// Code page 437, the character set of the PC's text screen and keyboard: every byte has a
// glyph, the control codes and DEL included (0x01 is ☺, 0x7F is ⌂), so the screen can show
// any byte and a typed character can be turned into the byte a PC keyboard would give.

#include <cstdint>
#include <optional>

namespace veldran::platform {

// The glyph the PC shows for a byte. Byte 0 shows as blank on the PC, so it gives a space.
char32_t fromCodePage437(std::uint8_t byte);

// The byte for a character, or nothing when code page 437 has none. The control code points
// (U+0000-U+001F, U+007F) give their own byte, as do the glyphs the PC shows for them; a few
// look-alike code points (Greek small beta for ß, micro sign and Greek mu) share a byte.
std::optional<std::uint8_t> toCodePage437(char32_t character);

}  // namespace veldran::platform
