// The key tester: what it says for the bytes a terminal sends, and when it lets go.

#include "KeyTester.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/KeyDecoder.h"

namespace veldran::keytest {
namespace {

using console::KeyEvent;
using console::PcKey;

// Each call has a decoder of its own, so a sequence split over two calls would not be joined.
std::vector<KeyEvent> decode(std::string_view bytes, bool kitty = false) {
  platform::KeyDecoder decoder;
  decoder.setKittyProtocol(kitty);
  decoder.setReportUncodedKeys(true);  // as the tester's terminal asks
  std::vector<KeyEvent> events;
  decoder.feed(bytes, events);
  decoder.flushPending(events);
  return events;
}

// What the tester says for each key the bytes give.
std::vector<std::string> describe(KeyTester& tester, std::string_view bytes, bool kitty = false) {
  std::vector<std::string> lines;
  // The tester belongs to the caller and keeps its state from key to key, and even a key that
  // gives nothing adds a line.
  for (const KeyEvent& event : decode(bytes, kitty)) lines.push_back(tester.describe(event));
  return lines;
}

// Each decoded event gives one line, so lines also fixes how many events the bytes become: Ctrl+^
// then b is two bytes but a single break.
struct Case {
  const char* what;
  std::string_view bytes;
  bool kitty;
  std::vector<std::string> lines;
};

// Control bytes are in octal where a hex digit follows: \x1eb would take the b into the escape,
// while \036b stops after three digits. In the kitty sequences the number after the semicolon is 1
// plus the modifiers, so 5 is 1 + 4 for Ctrl and 2 is 1 + 1 for Shift, and :3 marks a release.
const std::vector<Case> cases = {
    {"a letter", "a", false, {"1 byte:      97  a"}},
    {"Enter", "\r", false, {"1 byte:      13  \r  Enter, Ctrl+M"}},
    {"Ctrl+A", "\x01", false, {"1 byte:       1  \x01  Ctrl+A"}},
    {"space", " ", false, {"1 byte:      32  space"}},
    {"a character of code page 437", "\xC3\xA9", false, {"1 byte:     130  \x82"}},
    {"F1", "\x1bOP", false, {"2 bytes:  0,  59  F1"}},
    {"Up", "\x1b[A", false, {"2 bytes:  0,  72  Up"}},
    {"Ctrl+Up, which a poll drops",
     "\x1b[1;5A",
     false,
     {"dropped:  0, 141  Ctrl+Up, the quiz never sees it"}},
    {"Ctrl+\\", "\x1c", false, {"Ctrl+Break: break, the quiz ends with *Break*"}},
    {"Ctrl+^ then b", "\036b", false, {"Ctrl+Break: break, the quiz ends with *Break*"}},
    {"Ctrl+^ then n", "\036n", false, {"Ctrl+Num Lock: pause, the quiz waits for the next key"}},
    {"Ctrl+^ then p",
     "\036p",
     false,
     {"printer echo on or off, then 2 bytes:  0, 114  Ctrl+Print Screen"}},
    {"Ctrl+^ twice", "\x1e\x1e", false, {"1 byte:      30  \x1e  Ctrl+^"}},
    {"kitty: Pause", "\x1b[57362u", true, {"Pause: pause, the quiz waits for the next key"}},
    {"kitty: Ctrl+Scroll Lock",
     "\x1b[57359;5u",
     true,
     {"Ctrl+Scroll Lock: break, the quiz ends with *Break*"}},
    {"kitty: Shift alone, pressed and released",
     "\x1b[57441;2u\x1b[57441;1:3u",
     true,
     {"Shift alone: gives nothing", "Shift released: gives nothing"}},
    {"kitty: Caps Lock", "\x1b[57358u", true, {"Caps Lock: gives nothing"}},
    {"kitty: a key release", "\x1b[97;1:3u", true, {"a key released: gives nothing"}},
    {"a character outside code page 437",
     "\xE2\x82\xAC",
     false,
     {"a key with no PC key: the quiz gets nothing"}},
    {"kitty: Ctrl+euro", "\x1b[8364;5u", true, {"a key with no PC key: the quiz gets nothing"}},
};

TEST(KeyTester, SaysWhatTheQuizGetsForEachKey) {
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // A new tester for each case, because two neighbouring cases are breaks and would together
    // finish a shared one.
    KeyTester tester;
    EXPECT_EQ(describe(tester, test.bytes, test.kitty), test.lines);
    EXPECT_FALSE(tester.finished());
  }
}

TEST(KeyTester, SaysWhenAKeyIsDropped) {
  KeyTester tester;
  // Alt+Esc queues extended code 1, which a poll drops.
  EXPECT_EQ(tester.describe(KeyEvent::extended(1, false, true)),
            "dropped:  0,   1  Alt+Esc, the quiz never sees it");
  // And the next key comes through as ever.
  EXPECT_EQ(tester.describe(KeyEvent::character('z')), "1 byte:     122  z");
}

TEST(KeyTester, EndsOnQTwiceOrBreakTwice) {
  for (const std::string_view bytes : {"qq", "qQ", "\x1c\x1c", "\036b\034", "aqq"}) {
    SCOPED_TRACE(bytes);
    KeyTester tester;
    const std::vector<KeyEvent> events = decode(bytes);
    for (std::size_t i = 0; i < events.size(); ++i) {
      tester.describe(events[i]);
      // Not finished before the last key, finished with it: for aqq that is false, false, true.
      // The list also has q in either case and the break typed in two different ways, which still
      // count as the same key.
      EXPECT_EQ(tester.finished(), i + 1 == events.size());
    }
  }
}

TEST(KeyTester, GoesOnWhenTheTwoKeysAreNotTheSameOrNotInARow) {
  // A key in between breaks the pair, be it one byte as in qaq or the extended F1 in the last
  // entry, and a q with a break is no pair in either order.
  for (const std::string_view bytes : {"q", "qaq", "q\x1c", "\x1cq", "\034a\034", "q\x1bOPq"}) {
    SCOPED_TRACE(bytes);
    KeyTester tester;
    for (const KeyEvent& event : decode(bytes)) tester.describe(event);
    EXPECT_FALSE(tester.finished());
  }
}

TEST(KeyTester, LetsReleasesAndLoneModifiersComeBetweenTheTwoKeys) {
  KeyTester tester;
  // kitty: Ctrl down, \ down, \ up, Ctrl up, Ctrl down, \ down.
  for (const KeyEvent& event : decode("\x1b[57442;5u\x1b[92;5u\x1b[92;5:3u\x1b[57442;1:3u"
                                      "\x1b[57442;5u",
                                      true)) {
    tester.describe(event);
    EXPECT_FALSE(tester.finished());
  }
  // Decoded apart so that the loop above can expect an unfinished tester after each of its events.
  // The new decoder needs no earlier Ctrl press, since 92;5 carries Ctrl itself; the tester
  // remembers the first break.
  for (const KeyEvent& event : decode("\x1b[92;5u", true)) tester.describe(event);
  EXPECT_TRUE(tester.finished());
}

}  // namespace
}  // namespace veldran::keytest
