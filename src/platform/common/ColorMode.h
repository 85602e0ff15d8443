#pragma once
// How many colours the terminal can show, and so how the sixteen PC colours are sent.

#include <cstdint>

namespace veldran::platform {

enum class ColorMode : std::uint8_t {
  TrueColor,   // the exact red, green and blue of each PC colour
  Palette256,  // the nearest entries of the fixed colour cube and grey ramp
  Ansi16,      // the sixteen ANSI colours, bright ones as 90 to 97
  Ansi8,       // eight ANSI colours, bright foregrounds as bold
  Monochrome,  // as a monochrome display shows it: reverse and bold
};

}  // namespace veldran::platform
