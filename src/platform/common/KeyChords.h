#pragma once
// The chords that stand for the PC keys a keyboard or a system may not pass on: Ctrl+^ and then
// b for Break, n for Ctrl+Num Lock (the pause), p for Ctrl+Print Screen (the printer echo).

#include <optional>

#include "console/KeyEvent.h"

namespace veldran::platform {

// The PC key, pressed with Ctrl, that the character typed after Ctrl+^ stands for (in either
// case), or nothing for a character that completes no chord.
std::optional<console::KeyEvent> ctrlCaretChord(std::uint8_t character);

}  // namespace veldran::platform
