// How terminal bytes become PC keys, in two stages. First the bytes at the front of the input
// are scanned into a Key: the terminal's name for the key (a character, or one of the named
// keys below) and the modifiers it reports. Then the Key is looked up in the PC's tables to
// give the event: what the key queues, as the BIOS of a PC would queue it.
//
// The scan only ever looks at the bytes at the front and answers "need more" for the start
// of a sequence, so bytes split across reads decode as if they had come together.

#include "platform/common/KeyDecoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "console/PcKeyboard.h"
#include "platform/common/CodePage437.h"
#include "platform/common/KeyChords.h"

namespace veldran::platform {
namespace {

using console::altCode;
using console::characterCode;
using console::codesOf;
using console::ctrlCode;
using console::ctrlPrintScreenCode;
using console::functionKey;
using console::isModifierKey;
using console::KeyEvent;
using console::NamedKey;
using console::NamedKeyCodes;
using console::namedKeyCount;
using console::PcKey;
using console::QueuedKey;
using console::queuesNothing;

constexpr char esc = '\x1b';

// Keys that type no character, numbered above every Unicode code point, so that one number
// names any key: first the PC's named keys, in their order, then the keys that queue nothing.
namespace named {
constexpr char32_t first = 0x110000;
constexpr char32_t of(NamedKey key) {
  return first + static_cast<char32_t>(key);
}
constexpr char32_t up = of(NamedKey::Up);
constexpr char32_t down = of(NamedKey::Down);
constexpr char32_t left = of(NamedKey::Left);
constexpr char32_t right = of(NamedKey::Right);
constexpr char32_t home = of(NamedKey::Home);
constexpr char32_t end = of(NamedKey::End);
constexpr char32_t pageUp = of(NamedKey::PageUp);
constexpr char32_t pageDown = of(NamedKey::PageDown);
constexpr char32_t insert = of(NamedKey::Insert);
constexpr char32_t del = of(NamedKey::Delete);
constexpr char32_t center = of(NamedKey::Center);
constexpr char32_t enter = of(NamedKey::Enter);
constexpr char32_t tab = of(NamedKey::Tab);
constexpr char32_t backspace = of(NamedKey::Backspace);
constexpr char32_t escape = of(NamedKey::Escape);
constexpr char32_t f(int number) {
  return of(functionKey(number));
}
constexpr char32_t capsLock = first + namedKeyCount;
constexpr char32_t scrollLock = capsLock + 1;
constexpr char32_t numLock = capsLock + 2;
constexpr char32_t printScreen = capsLock + 3;
constexpr char32_t pause = capsLock + 4;
constexpr char32_t shift = capsLock + 5;
constexpr char32_t ctrl = capsLock + 6;
constexpr char32_t alt = capsLock + 7;

constexpr bool isPcNamedKey(char32_t code) {
  return code >= first && code < capsLock;
}
}  // namespace named

// The modifiers a terminal reports with a key.
enum Modifier : std::uint8_t {
  shiftHeld = 1,
  altHeld = 2,
  ctrlHeld = 4,
  capsLockOn = 8,
  numLockOn = 16,
};

struct Key {
  char32_t code = 0;     // a character (the unshifted one, from kitty) or a named key
  char32_t shifted = 0;  // kitty: the character of the key with Shift
  char32_t base = 0;     // kitty: the key at the same place of the PC-101 layout
  char32_t text = 0;     // kitty: the character the key typed
  std::uint8_t modifiers = 0;
  bool released = false;
};

// ---------------------------------------------------------------------------------------
// From the terminal's keys to the PC's. What each PC key queues is the PC keyboard's own
// table; these are the keys a terminal names differently or lacks.

// Keys that queue nothing and matter to the key watcher only.
struct WatchedKey {
  char32_t key;
  PcKey pcKey;
};

constexpr std::array watchedKeys = {
    WatchedKey{named::capsLock, PcKey::CapsLock}, WatchedKey{named::scrollLock, PcKey::ScrollLock},
    WatchedKey{named::numLock, PcKey::NumLock},   WatchedKey{named::shift, PcKey::Shift},
    WatchedKey{named::ctrl, PcKey::Ctrl},         WatchedKey{named::alt, PcKey::Alt},
};

// Ctrl with a character key that stands for a key a terminal lacks.
enum class CtrlAction : std::uint8_t { BreakKey, ChordPrefix };

struct CtrlKey {
  char32_t character;
  CtrlAction action;
};

// A terminal has no Pause key, so Ctrl+\ is the break key and Ctrl+^ starts the chords of the
// other keys it lacks.
constexpr std::array ctrlKeys = {
    CtrlKey{'\\', CtrlAction::BreakKey},
    CtrlKey{'6', CtrlAction::ChordPrefix},
    CtrlKey{'^', CtrlAction::ChordPrefix},
};

// ---------------------------------------------------------------------------------------
// The terminals' tables.

// A control byte is Ctrl with the key 64 places above it, except for Backspace, Tab, Enter
// and Escape, which send one of their own.
constexpr std::string_view controlKeys = "@abcdefghijklmnopqrstuvwxyz[\\]^_";

struct ByteKey {
  std::uint8_t byte;
  char32_t key;
};

constexpr std::array byteKeys = {
    ByteKey{0x08, named::backspace}, ByteKey{0x7F, named::backspace}, ByteKey{0x09, named::tab},
    ByteKey{0x0D, named::enter},     ByteKey{0x1B, named::escape},
};

// The final byte of CSI and SS3 key sequences, with the modifiers the form itself implies.
struct FinalKey {
  char final;
  char32_t key;
  std::uint8_t modifiers = 0;
};

// Both as CSI 1;m X (xterm, VTE, kitty) and as SS3 X (application cursor mode).
constexpr std::array cursorFinals = {
    FinalKey{'A', named::up},     FinalKey{'B', named::down},
    FinalKey{'C', named::right},  FinalKey{'D', named::left},
    FinalKey{'H', named::home},   FinalKey{'F', named::end},
    FinalKey{'E', named::center}, FinalKey{'P', named::f(1)},
    FinalKey{'Q', named::f(2)},   FinalKey{'R', named::f(3)},
    FinalKey{'S', named::f(4)},   FinalKey{'G', named::center},  // the Linux console's keypad 5
};

constexpr std::array csiFinals = {
    FinalKey{'Z', named::tab, shiftHeld},
    // rxvt's Shift+arrows
    FinalKey{'a', named::up, shiftHeld},
    FinalKey{'b', named::down, shiftHeld},
    FinalKey{'c', named::right, shiftHeld},
    FinalKey{'d', named::left, shiftHeld},
};

constexpr std::array ss3Finals = {
    // rxvt's Ctrl+arrows
    FinalKey{'a', named::up, ctrlHeld},
    FinalKey{'b', named::down, ctrlHeld},
    FinalKey{'c', named::right, ctrlHeld},
    FinalKey{'d', named::left, ctrlHeld},
    // the keypad in application keypad mode
    FinalKey{'M', named::enter},
    FinalKey{'X', '='},
    FinalKey{'j', '*'},
    FinalKey{'k', '+'},
    FinalKey{'l', ','},
    FinalKey{'m', '-'},
    FinalKey{'n', '.'},
    FinalKey{'o', '/'},
    FinalKey{'p', '0'},
    FinalKey{'q', '1'},
    FinalKey{'r', '2'},
    FinalKey{'s', '3'},
    FinalKey{'t', '4'},
    FinalKey{'u', '5'},
    FinalKey{'v', '6'},
    FinalKey{'w', '7'},
    FinalKey{'x', '8'},
    FinalKey{'y', '9'},
};

// CSI n ~ (and rxvt's CSI n $, n ^, n @).
struct NumberKey {
  std::uint32_t number;
  char32_t key;
  std::uint8_t modifiers = 0;
};

constexpr std::array tildeKeys = {
    NumberKey{1, named::home}, NumberKey{2, named::insert}, NumberKey{3, named::del},
    NumberKey{4, named::end}, NumberKey{5, named::pageUp}, NumberKey{6, named::pageDown},
    NumberKey{7, named::home}, NumberKey{8, named::end}, NumberKey{11, named::f(1)},
    NumberKey{12, named::f(2)}, NumberKey{13, named::f(3)}, NumberKey{14, named::f(4)},
    NumberKey{15, named::f(5)}, NumberKey{17, named::f(6)}, NumberKey{18, named::f(7)},
    NumberKey{19, named::f(8)}, NumberKey{20, named::f(9)}, NumberKey{21, named::f(10)},
    NumberKey{23, named::f(11)}, NumberKey{24, named::f(12)},
    // rxvt and the Linux console send Shift+F3 to Shift+F10 as F13 to F20. Their Shift+F1
    // and Shift+F2 are F11 and F12 (23 and 24), which cannot be told apart.
    NumberKey{25, named::f(3), shiftHeld}, NumberKey{26, named::f(4), shiftHeld},
    NumberKey{28, named::f(5), shiftHeld}, NumberKey{29, named::f(6), shiftHeld},
    NumberKey{31, named::f(7), shiftHeld}, NumberKey{32, named::f(8), shiftHeld},
    NumberKey{33, named::f(9), shiftHeld}, NumberKey{34, named::f(10), shiftHeld},
    NumberKey{57427, named::center},  // kitty's keypad Begin
};

// rxvt marks the modifiers by the final byte instead of a parameter.
struct RxvtFinal {
  char final;
  std::uint8_t modifiers;
};

constexpr std::array rxvtFinals = {
    RxvtFinal{'~', 0},
    RxvtFinal{'$', shiftHeld},
    RxvtFinal{'^', ctrlHeld},
    RxvtFinal{'@', ctrlHeld | shiftHeld},
};

// The Linux console's F1 to F5: CSI [ A to CSI [ E.
constexpr std::string_view linuxFunctionFinals = "ABCDE";

// kitty's key numbers for keys without a character, and the C0 numbers it keeps for Escape,
// Enter, Tab and Backspace.
struct KittyKey {
  char32_t number;
  char32_t key;
};

constexpr std::array kittyKeys = {
    KittyKey{27, named::escape},
    KittyKey{13, named::enter},
    KittyKey{9, named::tab},
    KittyKey{127, named::backspace},
    KittyKey{8, named::backspace},
    KittyKey{57358, named::capsLock},
    KittyKey{57359, named::scrollLock},
    KittyKey{57360, named::numLock},
    KittyKey{57361, named::printScreen},
    KittyKey{57362, named::pause},
    KittyKey{57410, '/'},
    KittyKey{57411, '*'},
    KittyKey{57412, '-'},
    KittyKey{57413, '+'},
    KittyKey{57414, named::enter},
    KittyKey{57415, '='},
    KittyKey{57416, ','},
    KittyKey{57417, named::left},
    KittyKey{57418, named::right},
    KittyKey{57419, named::up},
    KittyKey{57420, named::down},
    KittyKey{57421, named::pageUp},
    KittyKey{57422, named::pageDown},
    KittyKey{57423, named::home},
    KittyKey{57424, named::end},
    KittyKey{57425, named::insert},
    KittyKey{57426, named::del},
    KittyKey{57427, named::center},
    KittyKey{57441, named::shift},
    KittyKey{57442, named::ctrl},
    KittyKey{57443, named::alt},
    KittyKey{57446, named::alt},  // left Meta
    KittyKey{57447, named::shift},
    KittyKey{57448, named::ctrl},
    KittyKey{57449, named::alt},
    KittyKey{57452, named::alt},  // right Meta
};

// kitty's keypad keys that type a digit or the point with Num Lock on and move the cursor
// with it off.
struct KeypadKey {
  char32_t number;
  char32_t character;
  char32_t cursorKey;
};

constexpr std::array keypadKeys = {
    KeypadKey{57399, '0', named::insert}, KeypadKey{57400, '1', named::end},
    KeypadKey{57401, '2', named::down},   KeypadKey{57402, '3', named::pageDown},
    KeypadKey{57403, '4', named::left},   KeypadKey{57404, '5', named::center},
    KeypadKey{57405, '6', named::right},  KeypadKey{57406, '7', named::home},
    KeypadKey{57407, '8', named::up},     KeypadKey{57408, '9', named::pageUp},
    KeypadKey{57409, '.', named::del},
};

// kitty numbers the keys it has no character for in the private use area; those not in the
// tables above (F13 and up, media keys, Super, Hyper, Menu) have no PC key.
constexpr char32_t privateUseFirst = 0xE000;
constexpr char32_t privateUseLast = 0xF8FF;

template <typename Table, typename Field, typename Value>
constexpr auto find(const Table& table, Field field, const Value& value) -> decltype(&table[0]) {
  for (const auto& row : table) {
    if (row.*field == value) return &row;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// From a Key to the PC event.

enum class Outcome : std::uint8_t { None, Event, ChordPrefix };

struct Decoded {
  Outcome outcome = Outcome::None;
  KeyEvent event;
};

constexpr bool isAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char32_t lowerAscii(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
constexpr char32_t upperAscii(char32_t c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// The key to look up for Ctrl and Alt: on a layout that is not Latin, the key at its place of
// the PC layout (Ctrl+С on a Cyrillic layout is Ctrl+C).
char32_t latinKey(const Key& key) {
  return key.code >= 0x80 && key.base != 0 ? key.base : key.code;
}

// The character a key typed without Ctrl and Alt.
char32_t typedCharacter(const Key& key) {
  if (key.text != 0) return key.text;  // the terminal applied the layout, Shift and Caps Lock
  char32_t typed = key.code;
  if ((key.modifiers & shiftHeld) != 0) typed = key.shifted != 0 ? key.shifted : upperAscii(typed);
  if ((key.modifiers & capsLockOn) != 0 && isAsciiLetter(typed)) typed ^= 0x20;
  return typed;
}

Decoded withCode(KeyEvent event, QueuedKey code) {
  if (code == queuesNothing) return {};
  event.queued = code;
  return {Outcome::Event, event};
}

Decoded decodeCharacter(const Key& key, KeyEvent event) {
  if (event.ctrl) {
    const char32_t c = lowerAscii(latinKey(key));
    if (const CtrlKey* ctrlKey = find(ctrlKeys, &CtrlKey::character, c)) {
      if (ctrlKey->action == CtrlAction::ChordPrefix) return {Outcome::ChordPrefix, event};
      event.key = PcKey::Break;
      return {Outcome::Event, event};
    }
    const std::optional<QueuedKey> code = ctrlCode(c);
    return code ? withCode(event, *code) : Decoded{};
  }
  if (event.alt) {
    const std::optional<QueuedKey> code = altCode(lowerAscii(latinKey(key)));
    return code ? withCode(event, *code) : Decoded{};
  }
  const std::optional<std::uint8_t> byte = toCodePage437(typedCharacter(key));
  if (!byte) return {};  // a character the PC cannot type
  return withCode(event, characterCode(*byte));
}

Decoded decodeKey(const Key& key) {
  KeyEvent event{PcKey::Ordinary, key.released, (key.modifiers & ctrlHeld) != 0,
                 (key.modifiers & altHeld) != 0, std::nullopt};
  if (key.code < named::first) return decodeCharacter(key, event);
  if (const WatchedKey* watched = find(watchedKeys, &WatchedKey::key, key.code)) {
    event.key = watched->pcKey;
    return {Outcome::Event, event};
  }
  if (key.code == named::pause) {
    event.key = event.ctrl ? PcKey::Break : PcKey::Pause;  // Ctrl+Pause is the Break key
    return {Outcome::Event, event};
  }
  if (key.code == named::printScreen) {
    event.key = PcKey::PrintScreen;
    if (event.ctrl) event.queued = ctrlPrintScreenCode;
    return {Outcome::Event, event};
  }
  if (!named::isPcNamedKey(key.code)) return {};
  const NamedKeyCodes& codes = codesOf(static_cast<NamedKey>(key.code - named::first));
  if (key.code == named::insert) event.key = PcKey::Insert;
  // A terminal's Ctrl+Alt with a key is taken as Ctrl with it.
  if (event.ctrl) return withCode(event, codes.ctrl);
  if (event.alt) return withCode(event, codes.alt);
  if ((key.modifiers & shiftHeld) != 0) return withCode(event, codes.shift);
  return withCode(event, codes.plain);
}

// ---------------------------------------------------------------------------------------
// From bytes to a Key.

enum class Found : std::uint8_t {
  NeedMore,  // the bytes so far start a sequence; wait for the rest
  Key,
  Nothing,         // a sequence that is no key (a terminal reply, an unknown key): dropped
  Overlong,        // too long to be a key: the bytes so far are dropped and the rest skipped
  String,          // the opening of a terminal string: swallowed to its end
  EightBitString,  // the same, opened by a C1 byte
};

struct Scan {
  Found found = Found::NeedMore;
  std::size_t length = 0;
  Key key;
  bool reply = false;         // a control sequence that is a terminal's reply, never a key
  bool statusString = false;  // a string opened by DCS, which may be a status report
};

constexpr Scan needMore{};
constexpr Scan nothing(std::size_t length) {
  return {Found::Nothing, length, {}};
}
constexpr Scan openedString(std::size_t length, bool eightBit, bool statusString) {
  return {eightBit ? Found::EightBitString : Found::String, length, {}, false, statusString};
}
constexpr Scan found(std::size_t length, Key key) {
  return {Found::Key, length, key};
}

constexpr Key keyOf(char32_t code, std::uint8_t modifiers = 0) {
  Key key;
  key.code = code;
  key.modifiers = modifiers;
  return key;
}

// No key sends more; a sequence still open past this is noise.
constexpr std::size_t longestSequence = 128;

constexpr std::uint8_t byteAt(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}
constexpr bool isParameter(std::uint8_t c) {
  return c >= 0x30 && c <= 0x3F;
}
constexpr bool isIntermediate(std::uint8_t c) {
  return c >= 0x20 && c <= 0x2F;
}
constexpr bool isFinal(std::uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}

Key byteKey(std::uint8_t byte) {
  if (const ByteKey* own = find(byteKeys, &ByteKey::byte, byte)) return keyOf(own->key);
  if (byte < 0x20) return keyOf(static_cast<unsigned char>(controlKeys[byte]), ctrlHeld);
  return keyOf(byte);
}

// xterm's eight-bit input: Alt sets the top bit of the byte.
Scan eightBitMeta(std::uint8_t byte) {
  Key key = byteKey(byte & 0x7F);
  key.modifiers |= altHeld;
  return found(1, key);
}

Scan scanUtf8(std::string_view bytes, bool atEnd) {
  const std::uint8_t lead = byteAt(bytes, 0);
  std::size_t length = 0;
  char32_t code = 0;
  std::uint8_t secondLow = 0x80;   // the second byte's range rules out overlong forms,
  std::uint8_t secondHigh = 0xBF;  // surrogates and code points past U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return eightBitMeta(lead);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return atEnd ? eightBitMeta(lead) : needMore;
    const std::uint8_t next = byteAt(bytes, i);
    const std::uint8_t low = i == 1 ? secondLow : 0x80;
    const std::uint8_t high = i == 1 ? secondHigh : 0xBF;
    if (next < low || next > high) return eightBitMeta(lead);
    code = (code << 6) | (next & 0x3F);
  }
  return found(length, keyOf(code));
}

// The numeric parameters of a sequence: fields split by ';', each of parts split by ':'.
struct Parameters {
  static constexpr std::size_t maxFields = 4;
  static constexpr std::size_t maxParts = 3;
  static constexpr std::uint32_t largest = 10'000'000;

  std::array<std::array<std::uint32_t, maxParts>, maxFields> values{};
  std::array<std::array<bool, maxParts>, maxFields> given{};
  std::size_t fields = 0;

  [[nodiscard]] bool has(std::size_t field, std::size_t part) const {
    return field < maxFields && given[field][part];
  }
  [[nodiscard]] std::uint32_t at(std::size_t field, std::size_t part,
                                 std::uint32_t fallback) const {
    return has(field, part) ? values[field][part] : fallback;
  }
};

std::optional<Parameters> parseParameters(std::string_view text) {
  Parameters parameters;
  if (text.empty()) return parameters;
  parameters.fields = 1;
  std::size_t field = 0;
  std::size_t part = 0;
  for (const char c : text) {
    if (c == ';') {
      ++field;
      ++parameters.fields;
      part = 0;
    } else if (c == ':') {
      ++part;
    } else if (c >= '0' && c <= '9') {
      if (field >= Parameters::maxFields || part >= Parameters::maxParts) continue;
      std::uint32_t& value = parameters.values[field][part];
      value = std::min(value * 10 + static_cast<std::uint32_t>(c - '0'), Parameters::largest);
      parameters.given[field][part] = true;
    } else {
      return std::nullopt;  // a private marker past the start
    }
  }
  return parameters;
}

// Modifiers as xterm and kitty send them: 1 + a bit mask.
std::uint8_t wireModifiers(std::uint32_t value) {
  const std::uint32_t bits = value > 0 ? value - 1 : 0;
  std::uint8_t modifiers = 0;
  if ((bits & 1) != 0) modifiers |= shiftHeld;
  if ((bits & (2 | 32)) != 0) modifiers |= altHeld;  // Meta counts as Alt; Super, Hyper: none
  if ((bits & 4) != 0) modifiers |= ctrlHeld;
  if ((bits & 64) != 0) modifiers |= capsLockOn;
  if ((bits & 128) != 0) modifiers |= numLockOn;
  return modifiers;
}

// The modifiers, and with kitty the event type, of the given field.
Key withModifiers(char32_t code, std::uint8_t implied, const Parameters& parameters,
                  std::size_t field) {
  Key key = keyOf(code, implied | wireModifiers(parameters.at(field, 0, 1)));
  key.released = parameters.at(field, 1, 1) == 3;  // a repeat counts as a press
  return key;
}

constexpr bool isCharacter(char32_t c) {
  return c >= 0x20 && c <= 0x10FFFF && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF);
}

// A key by its number as kitty (CSI number u) and xterm's modifyOtherKeys (CSI 27;m;number ~)
// send it: a character, or one of kitty's numbers for the other keys.
std::optional<Key> numberedKey(char32_t number, const Parameters& parameters,
                               std::size_t modifierField, char32_t shifted, char32_t base,
                               char32_t text) {
  Key key = withModifiers(0, 0, parameters, modifierField);
  key.text = isCharacter(text) ? text : 0;
  if (number == 0) {
    key.code = key.text;  // text with no key of its own
  } else if (const KittyKey* kitty = find(kittyKeys, &KittyKey::number, number)) {
    key.code = kitty->key;
  } else if (const KeypadKey* keypad = find(keypadKeys, &KeypadKey::number, number)) {
    const bool typesDigit = key.text != 0 || ((key.modifiers & numLockOn) != 0 &&
                                              (key.modifiers & (ctrlHeld | altHeld)) == 0);
    key.code = typesDigit ? keypad->character : keypad->cursorKey;
  } else if (isCharacter(number) && !(number >= privateUseFirst && number <= privateUseLast)) {
    key.code = number;
    key.shifted = isCharacter(shifted) ? shifted : 0;
    key.base = isCharacter(base) ? base : 0;
  }
  if (key.code == 0) return std::nullopt;
  return key;
}

std::optional<Key> csiKey(const Parameters& parameters, char final) {
  const std::uint32_t first = parameters.at(0, 0, 1);
  if (final == 'u') {
    if (parameters.fields > 3) return std::nullopt;
    return numberedKey(parameters.at(0, 0, 0), parameters, 1, parameters.at(0, 1, 0),
                       parameters.at(0, 2, 0), parameters.at(2, 0, 0));
  }
  if (final == '~' && first == 27) {
    if (parameters.fields != 3) return std::nullopt;
    return numberedKey(parameters.at(2, 0, 0), parameters, 1, 0, 0, 0);
  }
  if (const RxvtFinal* rxvt = find(rxvtFinals, &RxvtFinal::final, final)) {
    const NumberKey* number = find(tildeKeys, &NumberKey::number, first);
    // Only the ~ form takes a modifier parameter; rxvt's own forms carry theirs in the final.
    const std::size_t allowedFields = final == '~' ? 2 : 1;
    if (number == nullptr || parameters.fields > allowedFields) return std::nullopt;
    return withModifiers(number->key, number->modifiers | rxvt->modifiers, parameters, 1);
  }
  const FinalKey* cursor = find(cursorFinals, &FinalKey::final, final);
  if (cursor == nullptr) cursor = find(csiFinals, &FinalKey::final, final);
  if (cursor == nullptr || parameters.fields > 2 || first != 1) return std::nullopt;
  if (final == 'R' && parameters.fields > 0) {
    // CSI 1;m R is Shift/Ctrl/Alt+F3 but also a cursor position report of row 1. A report
    // has a column: one past 8 cannot be a modifier, and column 1 is no modifier xterm sends.
    const std::uint32_t column = parameters.at(1, 0, 1);
    const bool modified = column >= 2 && column <= 8;
    if (!modified && !parameters.has(1, 1)) return std::nullopt;
  }
  return withModifiers(cursor->key, cursor->modifiers, parameters, 1);
}

std::optional<Key> ss3Key(const Parameters& parameters, char final) {
  const FinalKey* key = find(cursorFinals, &FinalKey::final, final);
  if (key == nullptr) key = find(ss3Finals, &FinalKey::final, final);
  if (key == nullptr || parameters.fields > 2) return std::nullopt;
  // Old xterms put the modifier straight after SS3 (SS3 5 P); newer ones as the second field.
  return withModifiers(key->key, key->modifiers, parameters, parameters.fields == 2 ? 1 : 0);
}

// ESC alone, or ESC [ and ESC O with nothing valid after them: what a user typed with Alt.
Scan introducerAlone(std::string_view bytes, std::size_t introducerEnd) {
  if (introducerEnd == 1) return found(1, keyOf(named::escape));
  return found(2, keyOf(static_cast<unsigned char>(bytes[1]), altHeld));
}

// A control sequence after its introducer (ESC [ or ESC O): parameter bytes, intermediate
// bytes, one final byte.
Scan scanSequence(std::string_view bytes, bool atEnd) {
  const bool csi = bytes[1] == '[';
  constexpr std::size_t start = 2;
  std::size_t i = start;
  while (i < bytes.size() && isParameter(byteAt(bytes, i))) ++i;
  const std::string_view parameterText = bytes.substr(start, i - start);
  // rxvt ends its shifted keys with '$', which is an intermediate byte elsewhere; a plain
  // number before it tells the two apart (the terminal's own replies with '$' have more).
  const bool rxvtDollar = csi && !parameterText.empty() &&
                          parameterText.find_first_not_of("0123456789") == std::string_view::npos;
  const std::size_t intermediatesStart = i;
  while (i < bytes.size() && isIntermediate(byteAt(bytes, i)) &&
         !(rxvtDollar && bytes[i] == '$' && i == intermediatesStart)) {
    ++i;
  }
  if (i > longestSequence) {
    // Noise however the reads split it: dropped up to and with its final byte, exactly as
    // when a read ends inside it and the rest is skipped.
    while (i < bytes.size() &&
           (isParameter(byteAt(bytes, i)) || isIntermediate(byteAt(bytes, i)))) {
      ++i;
    }
    if (i >= bytes.size()) return {Found::Overlong, i, {}};
    return nothing(isFinal(byteAt(bytes, i)) ? i + 1 : i);
  }
  if (i >= bytes.size()) {
    if (!atEnd) return needMore;
    return i == start ? introducerAlone(bytes, start) : nothing(i);
  }
  const std::uint8_t final = byteAt(bytes, i);
  const bool isRxvtDollar = rxvtDollar && final == '$' && i == intermediatesStart;
  if (!isFinal(final) && !isRxvtDollar) {
    // broken off by a byte that has no place in a sequence: drop what came before it
    return i == start ? introducerAlone(bytes, start) : nothing(i);
  }
  const std::size_t length = i + 1;
  if (i != intermediatesStart && !isRxvtDollar) return nothing(length);
  // A private marker first: a terminal's reply (device attributes, kitty flags, mode
  // reports) or a mouse report, never a key.
  if (!parameterText.empty() && !(parameterText[0] >= '0' && parameterText[0] <= ';')) {
    Scan reply = nothing(length);
    reply.reply = true;
    return reply;
  }
  const std::optional<Parameters> parameters = parseParameters(parameterText);
  if (!parameters) return nothing(length);
  const char finalChar = static_cast<char>(final);
  const std::optional<Key> key =
      csi ? csiKey(*parameters, finalChar) : ss3Key(*parameters, finalChar);
  return key ? found(length, *key) : nothing(length);
}

// CSI [ A to CSI [ E.
Scan scanLinuxFunctionKey(std::string_view bytes, bool atEnd) {
  if (bytes.size() < 4) return atEnd ? nothing(bytes.size()) : needMore;
  const std::size_t at = linuxFunctionFinals.find(bytes[3]);
  if (at != std::string_view::npos) return found(4, keyOf(named::f(static_cast<int>(at) + 1)));
  return nothing(isFinal(byteAt(bytes, 3)) ? 4 : 3);
}

// What the terminal's keyboard may send.
struct Mode {
  bool kitty;  // kitty escape codes: a bare ESC never means Alt
};

// The introducers of the terminal strings after ESC: DCS, SOS, OSC, PM, APC.
constexpr std::string_view stringIntroducers = "PX]^_";
// The same as C1 bytes.
constexpr bool opensEightBitString(std::uint8_t c) {
  return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F;
}

Scan scanFront(std::string_view bytes, bool atEnd, const Mode& mode);

// The ESC prefix that a terminal sends for Alt: the next key, with Alt.
Scan withAlt(Scan scan) {
  if (scan.found == Found::NeedMore) return scan;
  ++scan.length;
  scan.key.modifiers |= altHeld;
  return scan;
}

Scan scanEscape(std::string_view bytes, bool atEnd, const Mode& mode) {
  if (bytes.size() == 1) return atEnd ? introducerAlone(bytes, 1) : needMore;
  if (bytes[1] == '[' && bytes.size() > 2 && bytes[2] == '[') {
    return scanLinuxFunctionKey(bytes, atEnd);
  }
  if (bytes[1] == '[' || bytes[1] == 'O') return scanSequence(bytes, atEnd);
  if (stringIntroducers.find(bytes[1]) != std::string_view::npos) {
    // A string's introducer is also what Alt with P, X, ], ^ or _ sends: it is that key
    // only when nothing follows it within the escape delay.
    if (bytes.size() > 2) return openedString(2, false, bytes[1] == 'P');
    if (!atEnd) return needMore;
  }
  // kitty reports Alt and Escape as CSI u, so a bare ESC there is the Escape key.
  if (mode.kitty) return introducerAlone(bytes, 1);
  if (bytes[1] == esc) {
    // Alt+Esc, or Alt with a key that sends a sequence (rxvt: ESC ESC [ A is Alt+Up). An
    // Escape typed just before a reply or a string is the Escape key, and the reply a reply.
    if (bytes.size() == 2) return atEnd ? withAlt(introducerAlone(bytes, 1)) : needMore;
    if (stringIntroducers.find(bytes[2]) != std::string_view::npos) {
      return introducerAlone(bytes, 1);
    }
    if (bytes[2] != '[' && bytes[2] != 'O') return withAlt(introducerAlone(bytes, 1));
    const Scan inner = scanEscape(bytes.substr(1), atEnd, mode);
    if (inner.reply) return introducerAlone(bytes, 1);
    return withAlt(inner);
  }
  return withAlt(scanFront(bytes.substr(1), atEnd, mode));
}

Scan scanFront(std::string_view bytes, bool atEnd, const Mode& mode) {
  const std::uint8_t first = byteAt(bytes, 0);
  if (first == esc) return scanEscape(bytes, atEnd, mode);
  if (first < 0x80) return found(1, byteKey(first));
  // The program talks UTF-8 to its terminal, which sends Alt as an Escape before the key or
  // as a character of its own, never as a lone byte of the C1 range: there such a byte can
  // only be a control, such as the start of a string.
  if (opensEightBitString(first)) return openedString(1, true, first == 0x90);
  return scanUtf8(bytes, atEnd);
}

// ---------------------------------------------------------------------------------------

// Passes a key on, completing or dropping a Ctrl+^ chord on the way. A key the PC has no code
// for is passed on as an ordinary key without one only when `reportUncoded` asks for it.
void deliver(const Key& key, bool reportUncoded, bool& chordPrefix, bool& chordDiscarded,
             std::vector<KeyEvent>& events) {
  const Decoded decoded = decodeKey(key);
  const KeyEvent& event = decoded.event;
  if (decoded.outcome == Outcome::None) {
    if (key.released) return;
    // A key the PC has no code for still ends it.
    const bool discarded = chordPrefix && std::exchange(chordDiscarded, false);
    chordPrefix = false;
    if (reportUncoded && !discarded)
      events.push_back(KeyEvent{});  // an ordinary key, without a code
    return;
  }
  if (decoded.outcome == Outcome::ChordPrefix) {
    if (event.released) return;
    chordPrefix = !chordPrefix;
    // Ctrl+^ twice is the key itself.
    if (!chordPrefix && !std::exchange(chordDiscarded, false)) {
      events.push_back({PcKey::Ordinary, false, true, false, ctrlCode('^')});
    }
    return;
  }
  // Releases and the modifiers held for the next key leave the chord open.
  if (chordPrefix && !event.released && !isModifierKey(event.key)) {
    chordPrefix = false;
    // A chord begun before a discard goes with it, whatever its key.
    if (std::exchange(chordDiscarded, false)) return;
    if (event.queued && event.queued->character != 0) {
      if (const std::optional<KeyEvent> chord = ctrlCaretChord(event.queued->character)) {
        events.push_back(*chord);
        return;
      }
    }
  }
  events.push_back(event);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Clock::time_point arrival,
                      std::vector<KeyEvent>& events) {
  takeLateStart(bytes, arrival, events);
  const bool heldBefore = hasPending();
  const std::size_t heldBytes = held_.size();
  lastArrival_ = arrival;
  held_.append(bytes);
  decodeHeld(false, events);
  // What is held now began with these bytes, unless it began among the bytes held before.
  const bool begunBefore = heldBefore && (!pendingFrom_ || *pendingFrom_ < heldBytes);
  if (!begunBefore) heldSince_ = arrival;
}

// A start held past the escape delay only because it may be an owed reply is taken as it
// stands when the byte after it comes that late and is no reply's: an Escape typed while
// the replies are owed is the Escape key, not Alt with the key after it.
void KeyDecoder::takeLateStart(std::string_view bytes, Clock::time_point arrival,
                               std::vector<KeyEvent>& events) {
  if (held_.empty() || bytes.empty() || !lastArrival_ || !heldSince_ ||
      arrival < *lastArrival_ + escapeDelay_) {
    return;
  }
  // In a string only an ESC is held: its ST's end, or the Escape key after it.
  const bool continues = replies_.inString()
                             ? bytes.front() == '\\'
                             : replies_.mayBeOwedReply(held_ + bytes.front(), *heldSince_);
  if (!continues) flushPending(events);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& events) {
  lastArrival_.reset();
  heldSince_.reset();
  held_.append(bytes);
  decodeHeld(false, events);
}

bool KeyDecoder::hasPending() const {
  return !held_.empty() || skipping_ || replies_.inString();
}

// In every keyboard mode: a terminal that speaks the kitty protocol may still send a lone ESC
// (typed before it applied the mode), and a reply may be cut short in any mode.
std::optional<KeyDecoder::Clock::time_point> KeyDecoder::pendingExpiry() const {
  if (!hasPending() || !lastArrival_) return std::nullopt;
  if (heldSince_ && replies_.mayBeOwedReply(held_, *heldSince_)) {
    return *lastArrival_ +
           std::max<std::chrono::milliseconds>(escapeDelay_, ReplyReader::replyLimit);
  }
  return *lastArrival_ + escapeDelay_;
}

void KeyDecoder::expire(Clock::time_point now, std::vector<KeyEvent>& events) {
  const std::optional<Clock::time_point> expiry = pendingExpiry();
  if (expiry && *expiry <= now) flushPending(events);
}

void KeyDecoder::flushPending(std::vector<KeyEvent>& events) {
  decodeHeld(true, events);
  skipping_ = false;  // the rest of an over-long sequence is not coming
}

void KeyDecoder::setKittyProtocol(bool enabled) {
  kitty_ = enabled;
}

void KeyDecoder::setEscapeDelay(std::chrono::milliseconds delay) {
  escapeDelay_ = std::max(delay, std::chrono::milliseconds::zero());
}

void KeyDecoder::setReportUncodedKeys(bool enabled) {
  reportUncoded_ = enabled;
}

void KeyDecoder::askedReplies(const TerminalQuestions& questions, Clock::time_point sent) {
  replies_.asked(questions, sent);
}

void KeyDecoder::discardHeld() {
  discardedUpTo_ = held_.size();
  chordDiscarded_ = chordPrefix_;
}

// The keys that begin in the bytes held at the last discard give nothing.
void KeyDecoder::decodeHeld(bool atEnd, std::vector<KeyEvent>& events) {
  const std::string_view held = held_;
  pendingFrom_.reset();  // a string or an over-long sequence goes on from before
  std::size_t at = 0;
  bool stopped = false;
  if (discardedUpTo_ != 0) {
    std::vector<KeyEvent> discarded;
    at = decodeRange(held, at, discardedUpTo_, atEnd, discarded, stopped);
  }
  if (!stopped) at = decodeRange(held, at, held.size(), atEnd, events, stopped);
  // A string whose end did not come within the delay ends here, with whatever it held.
  if (atEnd) replies_.endString();
  held_.erase(0, at);
  discardedUpTo_ -= std::min(discardedUpTo_, at);
}

// Decodes the sequences of `held` that begin from `at` up to `end`, and returns where they
// stop; `stopped` when the rest is held for more bytes.
std::size_t KeyDecoder::decodeRange(std::string_view held, std::size_t at, std::size_t end,
                                    bool atEnd, std::vector<KeyEvent>& events, bool& stopped) {
  const Mode mode{kitty_};
  while (at < end) {
    if (skipping_) {
      const std::uint8_t c = byteAt(held, at);
      if (isParameter(c) || isIntermediate(c)) {
        ++at;
        continue;
      }
      skipping_ = false;
      if (isFinal(c)) ++at;
      continue;
    }
    if (replies_.inString()) {
      const std::size_t next = replies_.skipString(held, at, atEnd);
      if (replies_.inString() && next == at) {  // an ESC waits for the byte after it
        stopped = true;
        break;
      }
      at = next;
      continue;
    }
    const Scan scan = scanFront(held.substr(at), atEnd, mode);
    if (scan.found == Found::Key) {
      at += scan.length;
      deliver(scan.key, reportUncoded_, chordPrefix_, chordDiscarded_, events);
      continue;
    }
    if (scan.found == Found::NeedMore) {
      pendingFrom_ = at;
      stopped = true;
      break;
    }
    if (scan.reply) replies_.readSequence(held.substr(at, scan.length));
    if (scan.found == Found::Overlong || scan.found == Found::String ||
        scan.found == Found::EightBitString) {
      pendingFrom_ = at;
    }
    at += scan.length;
    if (scan.found == Found::Overlong) skipping_ = true;
    if (scan.found == Found::String || scan.found == Found::EightBitString) {
      replies_.openString(scan.found == Found::EightBitString, scan.statusString);
    }
  }
  return at;
}

TerminalReplies KeyDecoder::takeReplies() {
  return replies_.take();
}

std::chrono::milliseconds escapeDelayFromSetting(const char* setting) {
  if (setting == nullptr) return KeyDecoder::defaultEscapeDelay;
  const std::string_view text(setting);
  int milliseconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      milliseconds < 0) {
    return KeyDecoder::defaultEscapeDelay;
  }
  return std::chrono::milliseconds(milliseconds);
}

}  // namespace veldran::platform
