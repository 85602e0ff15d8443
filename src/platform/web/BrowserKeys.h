#pragma once
// The page's keys as the PC keyboard layer gives them: a browser's key event, named by the
// place of the key on the keyboard (KeyboardEvent.code) and by what it types or names
// (KeyboardEvent.key), turned into the console's key event. The PC's own keys a browser
// reports (Pause, Scroll Lock, Num Lock, Print Screen, Caps Lock, the modifiers alone) go by
// their place; characters by what they type; Ctrl and Alt with a character by the key's place
// on a PC keyboard, as the PC's tables have them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/KeyEvent.h"

namespace veldran::platform {

// A key that went down, as the page reports it.
struct BrowserKey {
  std::string_view code;   // the key's place: "KeyA", "Digit6", "ArrowUp", "Pause"
  std::string_view name;   // what the key names when it types no character: "Enter", "F1"
  char32_t character = 0;  // what it types, when it types one character
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
};

// Ctrl+\ is the break and Ctrl+^ (Ctrl+6, also typed as Ctrl+Shift+6) followed by b, n or p
// stands for Break, Ctrl+Num Lock and Ctrl+Print Screen, for keyboards and systems that lack
// or keep those keys; Ctrl+^ twice is the character 30.
class BrowserKeyboard {
 public:
  // The console's key for a key pressed, or nothing for a key the PC has no code for.
  std::optional<console::KeyEvent> press(const BrowserKey& key);

 private:
  std::optional<console::KeyEvent> controlKeyEvent(std::uint8_t control, console::KeyEvent event);

  bool chordPrefix_ = false;
};

}  // namespace veldran::platform
