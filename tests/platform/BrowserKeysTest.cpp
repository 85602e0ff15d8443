// The page's keys: every chord recorded in Chromium and Firefox (tests/web/keys.tsv, the key
// events each browser delivered and the console's keys the page gave for them before it drew
// its own screen) gives the same console keys, and the chords of Ctrl+^ across key presses.

#include "platform/web/BrowserKeys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace veldran::platform {
namespace {

using console::KeyEvent;
using console::PcKey;
using console::QueuedKey;

// Empty parts between separators are kept, but an empty part after the last one is dropped: "a;;b"
// gives three parts, "a;" only one. Empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// An escape is decoded only when both its hex digits are there: in "%3B" the last digit is at 2,
// below the size 3, so it becomes ';'. A '%' nearer the end stays as it is.
std::string percentDecoded(const std::string& text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size() + 0) {
      decoded.push_back(static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16)));
      at += 2;
    } else {
      decoded.push_back(text[at]);
    }
  }
  return decoded;
}

// The one character a UTF-8 text holds, or 0 when it holds more (a key's name) or none.
char32_t onlyCharacter(const std::string& text) {
  // Unsigned, so that a byte of 0x80 or more does not turn negative where char is signed.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  if (text.size() == 1) return byte(0);
  if (text.size() == 2 && (byte(0) & 0xE0) == 0xC0)
    return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  // The lead byte's high bits tell a character from a name of the same length: "Tab" starts with
  // 0x54 and falls through to 0, while E2 82 AC gives 0x20AC. Four-byte characters give 0 too.
  if (text.size() == 3 && (byte(0) & 0xF0) == 0xE0) {
    return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  return 0;
}

// "KeyA A 0 0 1": the code, the key, Ctrl, Alt and Shift.
struct RecordedEvent {
  std::string code;
  std::string key;
  bool ctrl, alt, shift;
};

RecordedEvent recordedEvent(const std::string& text) {
  std::istringstream in(text);
  RecordedEvent event{};
  in >> event.code >> event.key >> event.ctrl >> event.alt >> event.shift;
  // Decoded only after the line has been split, so a key that is itself a space, tab or ';' must
  // stand escaped in the recording.
  event.key = percentDecoded(event.key);
  return event;
}

// Runs parallel to pcKeyNames: describe() pairs the two by index, so a key added to one needs its
// name at the same place in the other.
constexpr PcKey pcKeys[] = {PcKey::Ordinary, PcKey::Break,       PcKey::ScrollLock, PcKey::NumLock,
                            PcKey::Pause,    PcKey::PrintScreen, PcKey::Insert,     PcKey::CapsLock,
                            PcKey::Shift,    PcKey::Ctrl,        PcKey::Alt};
constexpr const char* pcKeyNames[] = {"Ordinary", "Break",       "ScrollLock", "NumLock",
                                      "Pause",    "PrintScreen", "Insert",     "CapsLock",
                                      "Shift",    "Ctrl",        "Alt"};

// Must match the recording's text exactly, since the two are compared as strings. Ctrl+PrintScreen
// queuing character 0 and extended code 114 reads "PrintScreen 1 0 0 114"; with nothing queued the
// last two numbers are absent. The released flag is not part of the text.
std::string describe(const KeyEvent& event) {
  std::ostringstream out;
  for (std::size_t i = 0; i < std::size(pcKeys); ++i) {
    if (pcKeys[i] == event.key) out << pcKeyNames[i];
  }
  out << ' ' << event.ctrl << ' ' << event.alt;
  if (event.queued)
    out << ' ' << int{event.queued->character} << ' ' << int{event.queued->extendedCode};
  return out.str();
}

// One line of the recording. There may be fewer keys than events, as a press can give nothing.
struct RecordedChord {
  std::string engine;
  std::string chord;
  std::vector<RecordedEvent> events;
  std::vector<std::string> keys;
};

std::vector<RecordedChord> recordedChords() {
  std::ifstream file(VELDRAN_RECORDED_KEYS);
  std::vector<RecordedChord> chords;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = split(line, '\t');
    // at() throws on a line with fewer than three fields, so a malformed line fails the test
    // instead of being skipped.
    RecordedChord chord{fields.at(0), fields.at(1), {}, {}};
    for (const std::string& event : split(fields.at(2), ';'))
      chord.events.push_back(recordedEvent(event));
    // A chord that gave no key has no fourth field, even if its line ends in a tab, because
    // split() drops the empty last part.
    if (fields.size() > 3) chord.keys = split(fields[3], ';');
    chords.push_back(chord);
  }
  return chords;
}

TEST(BrowserKeys, EveryRecordedChordGivesTheConsoleTheKeysItGaveBefore) {
  const std::vector<RecordedChord> chords = recordedChords();
  // An unopened file yields no chords, and the loop below would then pass without checking
  // anything.
  ASSERT_GT(chords.size(), 1000U) << "the recording at " << VELDRAN_RECORDED_KEYS << " is missing";
  for (const RecordedChord& chord : chords) {
    // A fresh keyboard for each chord, so a pending Ctrl+^ cannot reach into the next one.
    BrowserKeyboard keyboard;
    std::vector<std::string> keys;
    for (const RecordedEvent& event : chord.events) {
      const char32_t character = onlyCharacter(event.key);
      // A key goes in either as a name or as a character, with the other left empty or 0.
      const BrowserKey key{event.code, character == 0 ? std::string_view(event.key) : "",
                           character,  event.ctrl,
                           event.alt,  event.shift};
      if (const auto pressed = keyboard.press(key)) keys.push_back(describe(*pressed));
    }
    EXPECT_EQ(keys, chord.keys) << chord.engine << " " << chord.chord;
  }
}

BrowserKey character(char32_t c, std::string_view code, bool ctrl = false, bool shift = false) {
  return {code, "", c, ctrl, false, shift};
}

// Ctrl+^, typed as Ctrl+6 or Ctrl+Shift+6, waits for the key that completes the chord, past
// the modifiers pressed for it.
TEST(BrowserKeys, CtrlCaretThenALetterIsTheKeyABrowserMayNotPass) {
  struct Case {
    BrowserKey prefix;
    BrowserKey then;
    KeyEvent expected;
  };
  // Both spellings of the prefix, a capital letter with Shift, the prefix typed twice, which
  // queues character 30 itself, and a letter that completes no chord and comes through as typed.
  const Case cases[] = {
      {character('6', "Digit6", true),
       character('b', "KeyB"),
       {PcKey::Break, false, true, false, {}}},
      {character('^', "Digit6", true, true),
       character('N', "KeyN", false, true),
       {PcKey::NumLock, false, true, false, {}}},
      {character('6', "Digit6", true),
       character('p', "KeyP"),
       {PcKey::PrintScreen, false, true, false, QueuedKey{0, 114}}},
      {character('6', "Digit6", true),
       character('6', "Digit6", true),
       {PcKey::Ordinary, false, true, false, QueuedKey{30, 0}}},
      {character('6', "Digit6", true), character('x', "KeyX"), KeyEvent::character('x')},
  };
  for (const Case& c : cases) {
    BrowserKeyboard keyboard;
    EXPECT_EQ(keyboard.press(c.prefix), std::nullopt);
    // Shift is reported as a key of its own, yet must leave the prefix pending for the next press.
    EXPECT_EQ(keyboard.press({"ShiftLeft", "Shift", 0, false, false, true}),
              (KeyEvent{PcKey::Shift, false, false, false, {}}));
    EXPECT_EQ(keyboard.press(c.then), c.expected);
    // The chord is over: b alone is b again.
    EXPECT_EQ(keyboard.press(character('b', "KeyB")), KeyEvent::character('b'));
  }
}

}  // namespace
}  // namespace veldran::platform
