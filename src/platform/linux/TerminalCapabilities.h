#pragma once
// What the terminal can show, learnt from its terminfo entry and the colour settings of the
// environment, and later from its replies, never guessed from its name.

#include "platform/common/ColorMode.h"

namespace veldran::platform {

struct TerminalCapabilities {
  ColorMode colors = ColorMode::Ansi16;
  bool backgroundColorErase = false;
  // False for a terminal that can only write lines (TERM=dumb, or a known type without cursor
  // addressing, such as an editor's shell buffer): it gets no escape sequence at all.
  bool addressesCursor = true;
  // The colours are palette ones that the terminal's reply may raise to the exact ones: the
  // user chose neither NO_COLOR, nor COLORTERM=truecolor or 24bit, nor COLORTERM=palette.
  bool mayTakeDirectColor = false;
};

struct ColorEnvironment {
  const char* term = nullptr;       // TERM
  const char* colorTerm = nullptr;  // COLORTERM: truecolor or 24bit; palette keeps palette ones
  const char* noColor = nullptr;    // NO_COLOR: any non-empty value asks for no colour
};

ColorEnvironment readColorEnvironment();
TerminalCapabilities detectCapabilities(const ColorEnvironment& environment);

}  // namespace veldran::platform
