/*
 * Translates keys into the codes a PC queues for them, turns those codes into names, and decides
 * whether a pressed key may go on to the queue at all. The work is done by constant tables and
 * short lookups over them. No state is kept here, so whether the console is paused comes in as an
 * argument to the hold-back rule. What a key queues and what a poll hands out are separate tables
 * that differ on purpose in content: Alt+[ gives extended code 26 and has a name, yet 26 lies
 * outside the accepted ranges. A change to one table therefore does not carry over to the others.
 */
#include "console/PcKeyboard.h"

#include <algorithm>
#include <array>

namespace veldran::console {
namespace {

// Short forms of the two constructors, so that a row of the table below fits on one line: ch(13)
// is {13, 0} and ex(28) is {0, 28}.
constexpr QueuedKey ch(std::uint8_t code) {
  return characterCode(code);
}
constexpr QueuedKey ex(std::uint8_t code) {
  return extendedCode(code);
}

// In the order of NamedKey.
constexpr std::array<NamedKeyCodes, namedKeyCount> namedKeyCodes = {{
    {ch(13), ch(13), ch(10), ex(28)},          // Enter
    {ch(9), ex(15), ex(148), ex(165)},         // Tab
    {ch(8), ch(8), ch(127), ex(14)},           // Backspace
    {ch(27), ch(27), ch(27), ex(1)},           // Escape
    {ex(72), ex(72), ex(141), ex(152)},        // Up
    {ex(80), ex(80), ex(145), ex(160)},        // Down
    {ex(75), ex(75), ex(115), ex(155)},        // Left
    {ex(77), ex(77), ex(116), ex(157)},        // Right
    {ex(71), ex(71), ex(119), ex(151)},        // Home
    {ex(79), ex(79), ex(117), ex(159)},        // End
    {ex(73), ex(73), ex(132), ex(153)},        // Page Up
    {ex(81), ex(81), ex(118), ex(161)},        // Page Down
    {ex(82), ex(82), ex(146), ex(162)},        // Insert
    {ex(83), ex(83), ex(147), ex(163)},        // Delete
    {ex(76), ex(76), ex(143), queuesNothing},  // keypad 5
    {ex(59), ex(84), ex(94), ex(104)},         // F1
    {ex(60), ex(85), ex(95), ex(105)},         // F2
    {ex(61), ex(86), ex(96), ex(106)},         // F3
    {ex(62), ex(87), ex(97), ex(107)},         // F4
    {ex(63), ex(88), ex(98), ex(108)},         // F5
    {ex(64), ex(89), ex(99), ex(109)},         // F6
    {ex(65), ex(90), ex(100), ex(110)},        // F7
    {ex(66), ex(91), ex(101), ex(111)},        // F8
    {ex(67), ex(92), ex(102), ex(112)},        // F9
    {ex(68), ex(93), ex(103), ex(113)},        // F10
    {ex(133), ex(135), ex(137), ex(139)},      // F11
    {ex(134), ex(136), ex(138), ex(140)},      // F12
}};

// Ctrl with a character key other than a letter.
struct CtrlCharacter {
  char32_t character;
  // A whole queued key rather than a byte, because '2' and '@' give an extended code while the
  // others give a character.
  QueuedKey code;
};

// Keys with two symbols are listed under both, so '6' and '^' find the same code whichever one is
// passed in.
constexpr std::array ctrlCharacters = {
    CtrlCharacter{'[', ch(27)}, CtrlCharacter{']', ch(29)}, CtrlCharacter{'-', ch(31)},
    CtrlCharacter{'_', ch(31)}, CtrlCharacter{'6', ch(30)}, CtrlCharacter{'^', ch(30)},
    CtrlCharacter{'2', ex(3)},  CtrlCharacter{'@', ex(3)},  CtrlCharacter{' ', ch(32)},
};

// Alt with a character key queues the key's scan code: the rows of the PC keyboard, each
// numbered on from its first key.
struct AltRow {
  std::uint8_t first;
  // The position in this text is what gives the code, so a character put in or left out shifts the
  // codes of all those after it.
  std::string_view keys;
};

constexpr std::array altRows = {
    AltRow{16, "qwertyuiop[]"},
    AltRow{30, "asdfghjkl;'`"},
    AltRow{43, "\\zxcvbnm,./"},
    AltRow{120, "1234567890-="},
};

// Both ends belong to the range; a single code such as 75 is a range with equal ends.
struct CodeRange {
  std::uint8_t first;
  std::uint8_t last;
};

// The extended codes that a poll hands out.
constexpr std::array acceptedExtendedCodes = {
    CodeRange{3, 3},   CodeRange{15, 25}, CodeRange{30, 38}, CodeRange{44, 50},  CodeRange{59, 68},
    CodeRange{71, 73}, CodeRange{75, 75}, CodeRange{77, 77}, CodeRange{79, 140},
};

// Runs only while the table below is built at compile time; the ranges need no particular order
// for it.
constexpr bool inAcceptedRange(std::uint8_t code) {
  return std::any_of(
      acceptedExtendedCodes.begin(), acceptedExtendedCodes.end(),
      [code](const CodeRange& range) { return code >= range.first && code <= range.last; });
}

// Built once, so that a poll looks a code up in one step.
constexpr std::array<bool, 256> acceptedTable = [] {
  std::array<bool, 256> table{};
  // The counter is an int because a std::uint8_t would wrap from 255 back to 0 and the loop would
  // never end.
  for (int code = 0; code < 256; ++code) {
    table[code] = inAcceptedRange(static_cast<std::uint8_t>(code));
  }
  return table;
}();

// The number alone does not say which key is meant: 27 is "Alt+]" among the extended codes and
// "Esc, Ctrl+[" among the control codes. That is why the two sets have tables of their own.
struct NamedCode {
  std::uint8_t code;
  std::string_view name;
};

// The extended codes of the PC keyboard, as its BIOS queues them.
// clang-format off
constexpr std::array extendedNames = {
    NamedCode{1, "Alt+Esc"}, NamedCode{3, "Ctrl+2 (NUL)"}, NamedCode{14, "Alt+Backspace"},
    NamedCode{15, "Shift+Tab"}, NamedCode{16, "Alt+Q"}, NamedCode{17, "Alt+W"},
    NamedCode{18, "Alt+E"}, NamedCode{19, "Alt+R"}, NamedCode{20, "Alt+T"}, NamedCode{21, "Alt+Y"},
    NamedCode{22, "Alt+U"}, NamedCode{23, "Alt+I"}, NamedCode{24, "Alt+O"}, NamedCode{25, "Alt+P"},
    NamedCode{26, "Alt+["}, NamedCode{27, "Alt+]"}, NamedCode{28, "Alt+Enter"},
    NamedCode{30, "Alt+A"}, NamedCode{31, "Alt+S"}, NamedCode{32, "Alt+D"}, NamedCode{33, "Alt+F"},
    NamedCode{34, "Alt+G"}, NamedCode{35, "Alt+H"}, NamedCode{36, "Alt+J"}, NamedCode{37, "Alt+K"},
    NamedCode{38, "Alt+L"}, NamedCode{39, "Alt+;"}, NamedCode{40, "Alt+'"}, NamedCode{41, "Alt+`"},
    NamedCode{43, "Alt+\\"}, NamedCode{44, "Alt+Z"}, NamedCode{45, "Alt+X"}, NamedCode{46, "Alt+C"},
    NamedCode{47, "Alt+V"}, NamedCode{48, "Alt+B"}, NamedCode{49, "Alt+N"}, NamedCode{50, "Alt+M"},
    NamedCode{51, "Alt+,"}, NamedCode{52, "Alt+."}, NamedCode{53, "Alt+/"}, NamedCode{59, "F1"},
    NamedCode{60, "F2"}, NamedCode{61, "F3"}, NamedCode{62, "F4"}, NamedCode{63, "F5"},
    NamedCode{64, "F6"}, NamedCode{65, "F7"}, NamedCode{66, "F8"}, NamedCode{67, "F9"},
    NamedCode{68, "F10"}, NamedCode{71, "Home"}, NamedCode{72, "Up"}, NamedCode{73, "Page Up"},
    NamedCode{75, "Left"}, NamedCode{76, "keypad 5"}, NamedCode{77, "Right"}, NamedCode{79, "End"},
    NamedCode{80, "Down"}, NamedCode{81, "Page Down"}, NamedCode{82, "Insert"},
    NamedCode{83, "Delete"}, NamedCode{84, "Shift+F1"}, NamedCode{85, "Shift+F2"},
    NamedCode{86, "Shift+F3"}, NamedCode{87, "Shift+F4"}, NamedCode{88, "Shift+F5"},
    NamedCode{89, "Shift+F6"}, NamedCode{90, "Shift+F7"}, NamedCode{91, "Shift+F8"},
    NamedCode{92, "Shift+F9"}, NamedCode{93, "Shift+F10"}, NamedCode{94, "Ctrl+F1"},
    NamedCode{95, "Ctrl+F2"}, NamedCode{96, "Ctrl+F3"}, NamedCode{97, "Ctrl+F4"},
    NamedCode{98, "Ctrl+F5"}, NamedCode{99, "Ctrl+F6"}, NamedCode{100, "Ctrl+F7"},
    NamedCode{101, "Ctrl+F8"}, NamedCode{102, "Ctrl+F9"}, NamedCode{103, "Ctrl+F10"},
    NamedCode{104, "Alt+F1"}, NamedCode{105, "Alt+F2"}, NamedCode{106, "Alt+F3"},
    NamedCode{107, "Alt+F4"}, NamedCode{108, "Alt+F5"}, NamedCode{109, "Alt+F6"},
    NamedCode{110, "Alt+F7"}, NamedCode{111, "Alt+F8"}, NamedCode{112, "Alt+F9"},
    NamedCode{113, "Alt+F10"}, NamedCode{114, "Ctrl+Print Screen"}, NamedCode{115, "Ctrl+Left"},
    NamedCode{116, "Ctrl+Right"}, NamedCode{117, "Ctrl+End"}, NamedCode{118, "Ctrl+Page Down"},
    NamedCode{119, "Ctrl+Home"}, NamedCode{120, "Alt+1"}, NamedCode{121, "Alt+2"},
    NamedCode{122, "Alt+3"}, NamedCode{123, "Alt+4"}, NamedCode{124, "Alt+5"},
    NamedCode{125, "Alt+6"}, NamedCode{126, "Alt+7"}, NamedCode{127, "Alt+8"},
    NamedCode{128, "Alt+9"}, NamedCode{129, "Alt+0"}, NamedCode{130, "Alt+-"},
    NamedCode{131, "Alt+="}, NamedCode{132, "Ctrl+Page Up"}, NamedCode{133, "F11"},
    NamedCode{134, "F12"}, NamedCode{135, "Shift+F11"}, NamedCode{136, "Shift+F12"},
    NamedCode{137, "Ctrl+F11"}, NamedCode{138, "Ctrl+F12"}, NamedCode{139, "Alt+F11"},
    NamedCode{140, "Alt+F12"}, NamedCode{141, "Ctrl+Up"}, NamedCode{143, "Ctrl+keypad 5"},
    NamedCode{145, "Ctrl+Down"}, NamedCode{146, "Ctrl+Insert"}, NamedCode{147, "Ctrl+Delete"},
    NamedCode{148, "Ctrl+Tab"}, NamedCode{151, "Alt+Home"}, NamedCode{152, "Alt+Up"},
    NamedCode{153, "Alt+Page Up"}, NamedCode{155, "Alt+Left"}, NamedCode{157, "Alt+Right"},
    NamedCode{159, "Alt+End"}, NamedCode{160, "Alt+Down"}, NamedCode{161, "Alt+Page Down"},
    NamedCode{162, "Alt+Insert"}, NamedCode{163, "Alt+Delete"}, NamedCode{165, "Alt+Tab"},
};
// clang-format on

constexpr std::array controlNames = {
    NamedCode{8, "Backspace, Ctrl+H"},   NamedCode{9, "Tab, Ctrl+I"},
    NamedCode{10, "Ctrl+Enter, Ctrl+J"}, NamedCode{13, "Enter, Ctrl+M"},
    NamedCode{27, "Esc, Ctrl+["},        NamedCode{127, "Ctrl+Backspace"},
};

// Searches from the front and returns the first match, so the tables need no sorting. The view
// returned points at a string literal and stays valid for the whole run.
template <std::size_t N>
std::string_view nameIn(const std::array<NamedCode, N>& names, std::uint8_t code) {
  for (const NamedCode& named : names) {
    if (named.code == code) return named.name;
  }
  return {};
}

struct NamedPcKey {
  PcKey key;
  std::string_view name;
};

constexpr std::array pcKeyNames = {
    NamedPcKey{PcKey::Break, "Break"},
    NamedPcKey{PcKey::ScrollLock, "Scroll Lock"},
    NamedPcKey{PcKey::NumLock, "Num Lock"},
    NamedPcKey{PcKey::Pause, "Pause"},
    NamedPcKey{PcKey::PrintScreen, "Print Screen"},
    NamedPcKey{PcKey::Insert, "Insert"},
    NamedPcKey{PcKey::CapsLock, "Caps Lock"},
    NamedPcKey{PcKey::Shift, "Shift"},
    NamedPcKey{PcKey::Ctrl, "Ctrl"},
    NamedPcKey{PcKey::Alt, "Alt"},
};

// Ctrl+Break; Ctrl with Scroll Lock counts the same, and so does Ctrl with the 101-key Pause
// key, which sends Break.
bool isBreakKey(const KeyEvent& event) {
  // The Pause cap is shared with isPauseKey, and Ctrl decides between them: with Ctrl it is a
  // break, without it a pause. Alt is left to holdBackRule.
  const bool breakCap =
      event.key == PcKey::Break || event.key == PcKey::ScrollLock || event.key == PcKey::Pause;
  return breakCap && event.ctrl;
}

// The Pause key of a 101-key keyboard arrives as Ctrl+Num Lock.
bool isPauseKey(const KeyEvent& event) {
  return (event.key == PcKey::NumLock && event.ctrl) || (event.key == PcKey::Pause && !event.ctrl);
}

// While paused, Shift and Ctrl go on so that their state stays right.
bool passesWhilePaused(PcKey key) {
  return key == PcKey::Shift || key == PcKey::Ctrl;
}

// While paused, these are held back without ending the pause.
bool heldWhilePaused(PcKey key) {
  // Num Lock and Scroll Lock get here only without Ctrl, since holdBackRule has by then dealt with
  // their Ctrl combinations.
  return key == PcKey::Alt || key == PcKey::Insert || key == PcKey::CapsLock ||
         key == PcKey::NumLock || key == PcKey::ScrollLock;
}

}  // namespace

// The enumerator's value is the row index, so the table must keep the order of NamedKey. A missing
// row would still compile: the rows after it would move up by one and the last key would get
// all-zero codes, which queue nothing.
const NamedKeyCodes& codesOf(NamedKey key) {
  return namedKeyCodes[static_cast<std::size_t>(key)];
}

std::optional<QueuedKey> ctrlCode(char32_t character) {
  if (character >= 'a' && character <= 'z') {
    // 'a' gives 1, 'c' gives 3 and 'z' gives 26. A capital letter is outside the range and ends up
    // with no code, so the caller must pass lower case.
    return ch(static_cast<std::uint8_t>(character - 'a' + 1));
  }
  for (const CtrlCharacter& ctrl : ctrlCharacters) {
    if (ctrl.character == character) return ctrl.code;
  }
  return std::nullopt;
}

std::optional<QueuedKey> altCode(char32_t character) {
  if (character == ' ') return ch(' ');
  // This has to come before the cast to char below, which could cut a wider character down to one
  // in the rows: U+0171 would become 0x71, 'q', and give the code of Alt+Q.
  if (character >= 0x80) return std::nullopt;
  for (const AltRow& row : altRows) {
    const std::size_t at = row.keys.find(static_cast<char>(character));
    // For 'd', position 2 in the row that starts at 30 gives 32, Alt+D; for '0', position 9 in the
    // row from 120 gives 129.
    if (at != std::string_view::npos) return ex(static_cast<std::uint8_t>(row.first + at));
  }
  return std::nullopt;  // Alt with any other character queues nothing on a PC
}

bool isAcceptedExtendedCode(std::uint8_t code) {
  // The table has 256 entries, one for each value of the index type, so no range check is needed.
  return acceptedTable[code];
}

std::string_view extendedCodeName(std::uint8_t code) {
  // Codes that a poll drops are named as well, such as 141, "Ctrl+Up".
  return nameIn(extendedNames, code);
}

std::string_view controlCodeName(std::uint8_t code) {
  return nameIn(controlNames, code);
}

std::string_view pcKeyName(PcKey key) {
  for (const NamedPcKey& named : pcKeyNames) {
    if (named.key == key) return named.name;
  }
  // Unlike the code names above, this is never empty, so it can be put straight into a sentence.
  return "a key";
}

// The order of the tests matters: the combinations with a meaning of their own are settled first,
// and only then does a key count as an ordinary one that may end a pause.
HoldBackRule holdBackRule(const KeyEvent& event, bool paused) {
  // Tested first so that Alt cancels these keys even while paused, when they do not resume either.
  // The extra test of Ctrl leaves out the Pause key pressed with Alt alone, which falls through to
  // the last lines.
  if ((isBreakKey(event) || (isPauseKey(event) && event.ctrl)) && event.alt) {
    return {KeyRequest::None, true};  // Ctrl+Alt+Break and Ctrl+Alt+Num Lock: no effect
  }
  if (isBreakKey(event)) {
    // While paused, a break only resumes.
    return {paused ? KeyRequest::PauseToggle : KeyRequest::Break, true};
  }
  if (isPauseKey(event) && !event.alt) {
    // Pressing the pause key again does not resume; it is swallowed and the pause goes on.
    return {paused ? KeyRequest::None : KeyRequest::PauseToggle, true};
  }
  // Placed before the test for a pause, so the echo can be switched while paused, and the key
  // neither ends the pause nor is held back.
  if (event.key == PcKey::PrintScreen && event.ctrl) {
    return {KeyRequest::PrinterEchoToggle, false};  // it still goes into the queue as 0, 114
  }
  // The empty rule posts no request and lets the key through.
  if (!paused || passesWhilePaused(event.key)) return {};
  // The key that resumes is not queued.
  return {heldWhilePaused(event.key) ? KeyRequest::None : KeyRequest::PauseToggle, true};
}

}  // namespace veldran::console
