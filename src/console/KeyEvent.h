#pragma once
// A key as the PC keyboard layer sees it, at the moment it is pressed or released: which key,
// which modifiers are held, and what it would put into the type-ahead queue.

#include <cstdint>
#include <optional>

namespace veldran::console {

// The keys that the key watcher treats specially; every other key is Ordinary.
enum class PcKey : std::uint8_t {
  Ordinary,
  Break,  // Ctrl+Pause on a 101-key keyboard sends Break
  ScrollLock,
  NumLock,
  Pause,  // the 101-key Pause key, which the keyboard sends as Ctrl+Num Lock
  PrintScreen,
  Insert,
  CapsLock,
  Shift,
  Ctrl,
  Alt,
};

// One entry of the type-ahead queue: a character code, or 0 and an extended code. Both 0 is
// the break marker that the system's own break handling queues.
struct QueuedKey {
  std::uint8_t character = 0;
  std::uint8_t extendedCode = 0;
  friend constexpr bool operator==(const QueuedKey&, const QueuedKey&) = default;
};

struct KeyEvent {
  PcKey key = PcKey::Ordinary;
  bool released = false;
  bool ctrl = false;
  bool alt = false;
  // What the key puts into the queue when it is passed on; nothing for keys that give none
  // (lone modifiers, lock keys, Print Screen without Ctrl).
  std::optional<QueuedKey> queued;

  friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;

  static constexpr KeyEvent character(std::uint8_t code, bool alt = false) {
    return {PcKey::Ordinary, false, false, alt, QueuedKey{code, 0}};
  }
  static constexpr KeyEvent extended(std::uint8_t code, bool ctrl = false, bool alt = false) {
    return {PcKey::Ordinary, false, ctrl, alt, QueuedKey{0, code}};
  }
};

}  // namespace veldran::console
