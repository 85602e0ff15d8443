#pragma once
// The PC keys that a terminal cannot send but a browser reports, by the name the browser gives
// the key's place on the keyboard (KeyboardEvent.code): Pause, Scroll Lock, Num Lock, Print
// Screen, Caps Lock and the modifiers pressed on their own.

#include <optional>
#include <string_view>

#include "console/KeyEvent.h"

namespace veldran::platform {

// The key event for a key that went down, or nothing for a key the terminal sends as bytes.
std::optional<console::KeyEvent> browserKeyEvent(std::string_view code, bool ctrl, bool alt);

}  // namespace veldran::platform
