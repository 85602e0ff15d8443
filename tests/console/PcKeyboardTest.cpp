// The PC keyboard's tables: the extended codes a poll hands out, the names of the codes, and
// the rules by which the key watcher holds keys back.

#include "console/PcKeyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veldran::console {
namespace {

// The accepted set is spelled out here as its own list of ranges and compared in both directions,
// so a code wrongly added fails just like one wrongly dropped. Gaps inside the ranges count too:
// 74, 76 and 78 must be refused although their neighbours are accepted.
TEST(PcKeyboard, AcceptsExactlyTheExtendedCodesAPollHandsOut) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int code = 0; code < 256; ++code) {
    const bool accepted = code == 3 || (code >= 15 && code <= 25) || (code >= 30 && code <= 38) ||
                          (code >= 44 && code <= 50) || (code >= 59 && code <= 68) ||
                          (code >= 71 && code <= 73) || code == 75 || code == 77 ||
                          (code >= 79 && code <= 140);
    EXPECT_EQ(isAcceptedExtendedCode(static_cast<std::uint8_t>(code)), accepted) << code;
  }
}

// The rule runs one way only: an accepted code must have a name, but a named code need not be
// accepted, as code 1 shows.
TEST(PcKeyboard, NamesEveryExtendedCodeAPollHandsOut) {
  for (int code = 0; code < 256; ++code) {
    const auto extended = static_cast<std::uint8_t>(code);
    if (isAcceptedExtendedCode(extended)) {
      EXPECT_FALSE(extendedCodeName(extended).empty()) << code;
    }
  }
  EXPECT_EQ(extendedCodeName(59), "F1");
  EXPECT_EQ(extendedCodeName(134), "F12");
  EXPECT_EQ(extendedCodeName(1), "Alt+Esc");  // dropped by a poll, but still a PC key
  EXPECT_TRUE(extendedCodeName(0).empty());
  EXPECT_TRUE(extendedCodeName(200).empty());
}

TEST(PcKeyboard, NamedKeysQueueTheirCodesByTheModifierThatDecides) {
  EXPECT_EQ(codesOf(NamedKey::Up).plain, extendedCode(72));
  EXPECT_EQ(codesOf(NamedKey::Tab).shift, extendedCode(15));
  EXPECT_EQ(codesOf(NamedKey::Left).ctrl, extendedCode(115));
  EXPECT_EQ(codesOf(functionKey(1)).plain, extendedCode(59));
  EXPECT_EQ(codesOf(functionKey(12)).alt, extendedCode(140));
  EXPECT_EQ(codesOf(NamedKey::Enter).ctrl, characterCode(10));
  EXPECT_EQ(codesOf(NamedKey::Center).alt, queuesNothing);
  // Every function key gives F1 to F10 as 59 to 68, with Shift 84 to 93.
  for (int number = 1; number <= 10; ++number) {
    // F1 gives 58 + 1 = 59 and F10 gives 68. The loop stops at 10 because the formula does not
    // reach further: F12 is 134, not 70.
    EXPECT_EQ(codesOf(functionKey(number)).plain,
              extendedCode(static_cast<std::uint8_t>(58 + number)));
    EXPECT_EQ(codesOf(functionKey(number)).shift,
              extendedCode(static_cast<std::uint8_t>(83 + number)));
  }
}

// Ctrl with a letter gives its place in the alphabet, and '[' follows on from 'z' as 27. Digits
// fit no such pattern: '2' gives an extended code, '6' a character and '1' nothing. Alt gives
// letters extended codes that run along the keyboard rows, so 'q' is 16 but 'a' is 30, while a
// space stays a plain character.
TEST(PcKeyboard, CtrlAndAltWithACharacterKey) {
  EXPECT_EQ(ctrlCode('a'), characterCode(1));
  EXPECT_EQ(ctrlCode('z'), characterCode(26));
  EXPECT_EQ(ctrlCode('['), characterCode(27));
  EXPECT_EQ(ctrlCode('2'), extendedCode(3));
  EXPECT_EQ(ctrlCode('6'), characterCode(30));
  EXPECT_EQ(ctrlCode('1'), std::nullopt);
  EXPECT_EQ(altCode('q'), extendedCode(16));
  EXPECT_EQ(altCode('a'), extendedCode(30));
  EXPECT_EQ(altCode('m'), extendedCode(50));
  EXPECT_EQ(altCode('1'), extendedCode(120));
  EXPECT_EQ(altCode('='), extendedCode(131));
  EXPECT_EQ(altCode(' '), characterCode(' '));
  EXPECT_EQ(altCode(U'\u00e9'), std::nullopt);
}

// The event and the pause state go in; the request and heldBack are expected back. The two results
// are independent: Ctrl+Print Screen makes a request yet passes through, while Ctrl+Alt+Break is
// held back with no request.
struct RuleCase {
  const char* name;
  KeyEvent event;
  bool paused;
  KeyRequest request;
  bool heldBack;
};

// Leaves the event's code empty, which is why the Ctrl+Print Screen row, whose event carries a
// code, is written out in full.
KeyEvent pcKey(PcKey key, bool ctrl = false, bool alt = false) {
  return {key, false, ctrl, alt, std::nullopt};
}

// Several keys appear in both pause states because the state changes the answer: Ctrl+Break
// requests a break when running but a pause toggle when paused.
TEST(PcKeyboard, HoldBackRules) {
  const RuleCase cases[] = {
      {"Ctrl+Break", pcKey(PcKey::Break, true), false, KeyRequest::Break, true},
      {"Ctrl+Scroll Lock", pcKey(PcKey::ScrollLock, true), false, KeyRequest::Break, true},
      {"Ctrl+Break while paused", pcKey(PcKey::Break, true), true, KeyRequest::PauseToggle, true},
      {"Ctrl+Alt+Break", pcKey(PcKey::Break, true, true), false, KeyRequest::None, true},
      {"Ctrl+Num Lock", pcKey(PcKey::NumLock, true), false, KeyRequest::PauseToggle, true},
      {"Pause", pcKey(PcKey::Pause), false, KeyRequest::PauseToggle, true},
      {"Ctrl+Num Lock while paused", pcKey(PcKey::NumLock, true), true, KeyRequest::None, true},
      {"Ctrl+Alt+Num Lock", pcKey(PcKey::NumLock, true, true), false, KeyRequest::None, true},
      {"Ctrl+Print Screen",
       {PcKey::PrintScreen, false, true, false, ctrlPrintScreenCode},
       false,
       KeyRequest::PrinterEchoToggle,
       false},
      {"a", KeyEvent::character('a'), false, KeyRequest::None, false},
      {"a while paused", KeyEvent::character('a'), true, KeyRequest::PauseToggle, true},
      {"Shift while paused", pcKey(PcKey::Shift), true, KeyRequest::None, false},
      {"Ctrl while paused", pcKey(PcKey::Ctrl, true), true, KeyRequest::None, false},
      {"Alt while paused", pcKey(PcKey::Alt, false, true), true, KeyRequest::None, true},
      {"Caps Lock while paused", pcKey(PcKey::CapsLock), true, KeyRequest::None, true},
      {"Insert while paused", pcKey(PcKey::Insert), true, KeyRequest::None, true},
      {"Num Lock", pcKey(PcKey::NumLock), false, KeyRequest::None, false},
  };
  for (const RuleCase& c : cases) {
    // The pause state comes from the row, so a PauseToggle result in one row is not carried into
    // the next.
    const HoldBackRule rule = holdBackRule(c.event, c.paused);
    EXPECT_EQ(rule.request, c.request) << c.name;
    EXPECT_EQ(rule.heldBack, c.heldBack) << c.name;
  }
}

}  // namespace
}  // namespace veldran::console
