#pragma once
// What the terminal can show, learnt from its terminfo entry and the colour settings of the
// environment, not guessed from its name.

#include "platform/common/ColorMode.h"

namespace veldran::platform {

struct TerminalCapabilities {
  ColorMode colors = ColorMode::Ansi16;
  bool backgroundColorErase = false;
};

struct ColorEnvironment {
  const char* term = nullptr;       // TERM
  const char* colorTerm = nullptr;  // COLORTERM
  const char* noColor = nullptr;    // NO_COLOR: any non-empty value asks for no colour
};

ColorEnvironment readColorEnvironment();
TerminalCapabilities detectCapabilities(const ColorEnvironment& environment);

}  // namespace veldran::platform
