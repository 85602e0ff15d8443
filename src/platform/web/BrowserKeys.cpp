#include "platform/web/BrowserKeys.h"

#include <array>

#include "console/PcKeyboard.h"
#include "platform/common/CodePage437.h"
#include "platform/common/KeyChords.h"

namespace veldran::platform {
namespace {

using console::KeyEvent;
using console::NamedKey;
using console::PcKey;
using console::QueuedKey;

template <typename Entry, typename Field, typename Value>
const Entry* find(const auto& table, Field Entry::*field, const Value& value) {
  for (const Entry& entry : table) {
    if (entry.*field == value) return &entry;
  }
  return nullptr;
}

struct WatchedKey {
  std::string_view code;
  PcKey key;
};

// The keys that queue nothing of their own, or only with Ctrl: the browser names the left and
// right modifiers apart, the PC's rules do not.
constexpr std::array watchedKeys = {
    WatchedKey{"Pause", PcKey::Pause},       WatchedKey{"ScrollLock", PcKey::ScrollLock},
    WatchedKey{"NumLock", PcKey::NumLock},   WatchedKey{"PrintScreen", PcKey::PrintScreen},
    WatchedKey{"CapsLock", PcKey::CapsLock}, WatchedKey{"ShiftLeft", PcKey::Shift},
    WatchedKey{"ShiftRight", PcKey::Shift},  WatchedKey{"ControlLeft", PcKey::Ctrl},
    WatchedKey{"ControlRight", PcKey::Ctrl}, WatchedKey{"AltLeft", PcKey::Alt},
    WatchedKey{"AltRight", PcKey::Alt},
};

struct NamedBrowserKey {
  std::string_view name;
  NamedKey key;
};

// What the browser calls the keys that type no character (the keypad's too, by what Num Lock
// makes of them).
constexpr std::array namedKeys = {
    NamedBrowserKey{"Enter", NamedKey::Enter},
    NamedBrowserKey{"Tab", NamedKey::Tab},
    NamedBrowserKey{"Backspace", NamedKey::Backspace},
    NamedBrowserKey{"Escape", NamedKey::Escape},
    NamedBrowserKey{"ArrowUp", NamedKey::Up},
    NamedBrowserKey{"ArrowDown", NamedKey::Down},
    NamedBrowserKey{"ArrowLeft", NamedKey::Left},
    NamedBrowserKey{"ArrowRight", NamedKey::Right},
    NamedBrowserKey{"Home", NamedKey::Home},
    NamedBrowserKey{"End", NamedKey::End},
    NamedBrowserKey{"PageUp", NamedKey::PageUp},
    NamedBrowserKey{"PageDown", NamedKey::PageDown},
    NamedBrowserKey{"Insert", NamedKey::Insert},
    NamedBrowserKey{"Delete", NamedKey::Delete},
    NamedBrowserKey{"F1", console::functionKey(1)},
    NamedBrowserKey{"F2", console::functionKey(2)},
    NamedBrowserKey{"F3", console::functionKey(3)},
    NamedBrowserKey{"F4", console::functionKey(4)},
    NamedBrowserKey{"F5", console::functionKey(5)},
    NamedBrowserKey{"F6", console::functionKey(6)},
    NamedBrowserKey{"F7", console::functionKey(7)},
    NamedBrowserKey{"F8", console::functionKey(8)},
    NamedBrowserKey{"F9", console::functionKey(9)},
    NamedBrowserKey{"F10", console::functionKey(10)},
    NamedBrowserKey{"F11", console::functionKey(11)},
    NamedBrowserKey{"F12", console::functionKey(12)},
};

struct PlacedCharacter {
  std::string_view code;
  char32_t character;
};

// The character keys of a PC keyboard that are not letters or digits, by their place, as the
// PC's Ctrl table has them.
constexpr std::array placedCharacters = {
    PlacedCharacter{"Minus", '-'},       PlacedCharacter{"Equal", '='},
    PlacedCharacter{"BracketLeft", '['}, PlacedCharacter{"BracketRight", ']'},
    PlacedCharacter{"Backslash", '\\'},  PlacedCharacter{"Semicolon", ';'},
    PlacedCharacter{"Quote", '\''},      PlacedCharacter{"Backquote", '`'},
    PlacedCharacter{"Comma", ','},       PlacedCharacter{"Period", '.'},
    PlacedCharacter{"Slash", '/'},       PlacedCharacter{"Space", ' '},
};

constexpr char32_t lowerAscii(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// The unshifted character of the key at this place of a PC keyboard, whatever the layout.
char32_t pcCharacterAt(std::string_view code, char32_t typed) {
  if (code.size() == 4 && code.starts_with("Key")) return lowerAscii(code[3]);
  if (code.size() == 6 && code.starts_with("Digit")) return code[5];
  if (const PlacedCharacter* placed = find(placedCharacters, &PlacedCharacter::code, code)) {
    return placed->character;
  }
  return lowerAscii(typed);
}

std::optional<KeyEvent> withCode(KeyEvent event, std::optional<QueuedKey> code) {
  if (!code || *code == console::queuesNothing) return std::nullopt;
  event.queued = code;
  return event;
}

// The keys whose Ctrl (and Shift) the page has always let go: they type their own control
// character, Alt aside.
constexpr bool typesItsOwnCharacter(NamedKey key) {
  return key == NamedKey::Enter || key == NamedKey::Backspace || key == NamedKey::Escape;
}

// A keypad key that reports no key of its own is its navigation key, as with Num Lock off.
constexpr std::array keypadNavigation = {
    NamedBrowserKey{"Numpad0", NamedKey::Insert},
    NamedBrowserKey{"Numpad1", NamedKey::End},
    NamedBrowserKey{"Numpad2", NamedKey::Down},
    NamedBrowserKey{"Numpad3", NamedKey::PageDown},
    NamedBrowserKey{"Numpad4", NamedKey::Left},
    NamedBrowserKey{"Numpad6", NamedKey::Right},
    NamedBrowserKey{"Numpad7", NamedKey::Home},
    NamedBrowserKey{"Numpad8", NamedKey::Up},
    NamedBrowserKey{"Numpad9", NamedKey::PageUp},
    NamedBrowserKey{"NumpadDecimal", NamedKey::Delete},
};

const NamedBrowserKey* namedKeyOf(const BrowserKey& key) {
  if (const NamedBrowserKey* named = find(namedKeys, &NamedBrowserKey::name, key.name))
    return named;
  if (key.name.empty() || key.name == std::string_view("\0", 1) || key.name == "Unidentified") {
    return find(keypadNavigation, &NamedBrowserKey::name, key.code);
  }
  return nullptr;
}

// The named keys as the page has always given them: Ctrl decides first, then Alt, then Shift,
// except that Tab keeps only Shift, Enter, Backspace and Escape keep only Alt, Insert, Page Up
// and Page Down with Shift give nothing, nor Insert with Ctrl, and Alt alone leaves those
// three and Tab as they are.
std::optional<KeyEvent> namedKeyEvent(const BrowserKey& key, KeyEvent event) {
  const NamedBrowserKey* named = namedKeyOf(key);
  if (named == nullptr) return std::nullopt;
  const NamedKey which = named->key;
  const console::NamedKeyCodes& codes = console::codesOf(which);
  if (which == NamedKey::Insert) event.key = PcKey::Insert;
  const bool paging =
      which == NamedKey::Insert || which == NamedKey::PageUp || which == NamedKey::PageDown;
  if (which == NamedKey::Tab) {
    event.ctrl = event.alt = false;
  } else if (typesItsOwnCharacter(which)) {
    event.ctrl = false;
    if (event.alt) return withCode(event, codes.alt);
    return withCode(event, codes.plain);
  } else if (paging) {
    if (key.shift || (event.ctrl && which == NamedKey::Insert)) return std::nullopt;
    if (!event.ctrl) event.alt = false;
  }
  if (event.ctrl) return withCode(event, codes.ctrl);
  if (event.alt) return withCode(event, codes.alt);
  if (key.shift) return withCode(event, codes.shift);
  return withCode(event, codes.plain);
}

struct ControlCharacter {
  char32_t pcCharacter;
  std::uint8_t code;
};

// What the page has always given for Ctrl with the keys that are not letters: the control
// characters of a terminal's conventions (Ctrl+3 to Ctrl+8 among them), read as the keys that
// type them.
constexpr std::array controlCharacters = {
    ControlCharacter{' ', 0},   ControlCharacter{'3', 27},  ControlCharacter{'[', 27},
    ControlCharacter{'4', 28},  ControlCharacter{'\\', 28}, ControlCharacter{'5', 29},
    ControlCharacter{']', 29},  ControlCharacter{'6', 30},  ControlCharacter{'7', 31},
    ControlCharacter{'8', 127},
};

std::optional<std::uint8_t> controlCharacter(char32_t pcCharacter) {
  if (pcCharacter >= 'a' && pcCharacter <= 'z')
    return static_cast<std::uint8_t>(pcCharacter - 'a' + 1);
  const ControlCharacter* control =
      find(controlCharacters, &ControlCharacter::pcCharacter, pcCharacter);
  if (control == nullptr) return std::nullopt;
  return control->code;
}

// Ctrl+Shift with a character gives nothing but Ctrl+^, Ctrl+@ and Ctrl+_.
std::optional<std::uint8_t> shiftedControlCharacter(char32_t typed) {
  switch (typed) {
    case '^':
      return 30;
    case '@':
      return 0;
    case '_':
      return 31;
    default:
      return std::nullopt;
  }
}

constexpr bool isKeypad(std::string_view code) {
  return code.starts_with("Numpad");
}

}  // namespace

// A control character, with Alt when it is held: Backspace, Tab, Enter and Escape type their own
// and are those keys, 28 is the break, 30 opens a chord, 0 is Ctrl+@; the rest are Ctrl with
// the key 64 places above.
std::optional<KeyEvent> BrowserKeyboard::controlKeyEvent(std::uint8_t control, KeyEvent event) {
  const auto ownKey = [&](NamedKey key) {
    event.ctrl = false;
    const console::NamedKeyCodes& codes = console::codesOf(key);
    return withCode(event, event.alt ? codes.alt : codes.plain);
  };
  switch (control) {
    case 8:
    case 127:
      return ownKey(NamedKey::Backspace);
    case 9:
      return ownKey(NamedKey::Tab);
    case 13:
      return ownKey(NamedKey::Enter);
    case 27:
      return ownKey(NamedKey::Escape);
    case 28:
      chordPrefix_ = false;
      event.key = PcKey::Break;
      return event;
    case 30:
      chordPrefix_ = !chordPrefix_;
      // Ctrl+^ twice is the key itself.
      if (chordPrefix_) return std::nullopt;
      return withCode(event, console::ctrlCode('^'));
    default:
      return withCode(event, console::ctrlCode(control == 0 ? U'@' : lowerAscii(control + 64)));
  }
}

std::optional<KeyEvent> BrowserKeyboard::press(const BrowserKey& key) {
  KeyEvent event{PcKey::Ordinary, false, key.ctrl, key.alt, std::nullopt};
  if (const WatchedKey* watched = find(watchedKeys, &WatchedKey::code, key.code)) {
    event.key = watched->key;
    if (event.key == PcKey::PrintScreen && event.ctrl) event.queued = console::ctrlPrintScreenCode;
    // The modifiers held for the next key leave a chord open.
    if (!console::isModifierKey(event.key)) chordPrefix_ = false;
    return event;
  }
  std::optional<KeyEvent> decoded;
  const char32_t pcCharacter = pcCharacterAt(key.code, key.character);
  if (key.character == 0) {
    decoded = namedKeyEvent(key, event);
  } else if ((key.ctrl || key.alt) && isKeypad(key.code)) {
    decoded = std::nullopt;  // the keypad's characters go with neither
  } else if (key.ctrl && !key.alt) {
    const std::optional<std::uint8_t> control =
        key.shift ? shiftedControlCharacter(key.character) : controlCharacter(pcCharacter);
    if (!control) {
      chordPrefix_ = false;
      return std::nullopt;
    }
    decoded = controlKeyEvent(*control, event);
    if (!decoded && *control == 30) return std::nullopt;  // the chord waits for its key
  } else if (key.ctrl) {
    // Ctrl+Alt with a letter or the space bar is Alt with its control character; with any
    // other key, Alt with it.
    if ((pcCharacter >= 'a' && pcCharacter <= 'z') || pcCharacter == ' ') {
      decoded = controlKeyEvent(*controlCharacter(pcCharacter), event);
    } else {
      event.ctrl = false;
      decoded = withCode(event, console::altCode(pcCharacter));
    }
  } else if (key.alt) {
    decoded =
        withCode(event, console::altCode(key.shift ? lowerAscii(key.character) : pcCharacter));
  } else if (const std::optional<std::uint8_t> byte = toCodePage437(key.character)) {
    decoded = withCode(event, console::characterCode(*byte));
  }
  if (!chordPrefix_) return decoded;
  chordPrefix_ = false;
  if (decoded && decoded->queued && decoded->queued->character != 0) {
    if (const std::optional<KeyEvent> chord = ctrlCaretChord(decoded->queued->character)) {
      return chord;
    }
  }
  return decoded;
}

}  // namespace veldran::platform
