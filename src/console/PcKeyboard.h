#pragma once
// The PC keyboard as its BIOS presents it: what each key queues, with which modifier, the
// names of the codes, the extended codes a poll hands out, and the rules by which the key
// watcher holds keys back. Pure tables: every host decodes its own input onto them, and the
// console, the key tester and the tests read the same ones.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/KeyEvent.h"

namespace veldran::console {

// The keys known by their name rather than by a character they type.
enum class NamedKey : std::uint8_t {
  Enter,
  Tab,
  Backspace,
  Escape,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Center,  // keypad 5 with Num Lock off
  F1,      // F1 to F12 follow in order
  F12 = F1 + 11,
};

inline constexpr int namedKeyCount = static_cast<int>(NamedKey::F12) + 1;

constexpr NamedKey functionKey(int number) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + number - 1);
}

constexpr QueuedKey characterCode(std::uint8_t code) {
  return {code, 0};
}
constexpr QueuedKey extendedCode(std::uint8_t code) {
  return {0, code};
}
// Both 0 is the break marker, which no key queues: a key with this code queues nothing.
inline constexpr QueuedKey queuesNothing{};

// What a named key queues, by the modifier that decides: Ctrl, then Alt, then Shift.
struct NamedKeyCodes {
  QueuedKey plain;
  QueuedKey shift;
  QueuedKey ctrl;
  QueuedKey alt;
};

const NamedKeyCodes& codesOf(NamedKey key);

// Ctrl with a character key: the letters give 1 to 26, a few other keys a code of their own;
// nothing for the rest. The character is the key's own, unshifted and in lower case.
std::optional<QueuedKey> ctrlCode(char32_t character);
// Alt with a character key: the key's scan code as an extended code; the space bar gives a
// space; nothing for the rest.
std::optional<QueuedKey> altCode(char32_t character);

// Ctrl+Print Screen, the printer-echo key, also queues this.
inline constexpr QueuedKey ctrlPrintScreenCode = extendedCode(114);

// Whether a poll hands out a special key with this extended code; every other one is dropped.
bool isAcceptedExtendedCode(std::uint8_t code);

// The PC's name for an extended code ("F1", "Alt+Q", "Ctrl+Left"), or empty.
std::string_view extendedCodeName(std::uint8_t code);
// The keys that type a control code of their own ("Backspace, Ctrl+H"), or empty.
std::string_view controlCodeName(std::uint8_t code);
// Shift, Ctrl and Alt: held for the next key, they give nothing of their own.
constexpr bool isModifierKey(PcKey key) {
  return key == PcKey::Shift || key == PcKey::Ctrl || key == PcKey::Alt;
}

// The name of a key the key watcher knows ("Num Lock"), or "a key" for an ordinary one.
std::string_view pcKeyName(PcKey key);

// What the key watcher does with a pressed key: the request it posts, and whether the key
// goes no further than the watcher (nothing enters the queue).
enum class KeyRequest : std::uint8_t { None, Break, PauseToggle, PrinterEchoToggle };

struct HoldBackRule {
  KeyRequest request = KeyRequest::None;
  bool heldBack = false;
};

HoldBackRule holdBackRule(const KeyEvent& event, bool paused);

}  // namespace veldran::console
