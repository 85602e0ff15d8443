// The PC keys a browser reports by their place on the keyboard, as the console's key rules
// need them: which key, the modifiers as held, and what enters the type-ahead queue.

#include "platform/web/BrowserKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace veldran::platform {
namespace {

using console::KeyEvent;
using console::PcKey;
using console::QueuedKey;

struct BrowserKeyCase {
  const char* name;
  const char* code;
  bool ctrl;
  bool alt;
  KeyEvent expected;
  friend void PrintTo(const BrowserKeyCase& c, std::ostream* out) { *out << c.name; }
};

class BrowserKeyTest : public ::testing::TestWithParam<BrowserKeyCase> {};

TEST_P(BrowserKeyTest, GivesThePcKeyWithItsModifiers) {
  const BrowserKeyCase& c = GetParam();
  EXPECT_EQ(browserKeyEvent(c.code, c.ctrl, c.alt), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BrowserKeyTest,
    ::testing::Values(
        // Ctrl+Pause is the break; Pause alone is the 101-key Pause key.
        BrowserKeyCase{"CtrlPause", "Pause", true, false, {PcKey::Pause, false, true, false, {}}},
        BrowserKeyCase{"Pause", "Pause", false, false, {PcKey::Pause, false, false, false, {}}},
        BrowserKeyCase{"CtrlAltPause", "Pause", true, true, {PcKey::Pause, false, true, true, {}}},
        BrowserKeyCase{"CtrlScrollLock",
                       "ScrollLock",
                       true,
                       false,
                       {PcKey::ScrollLock, false, true, false, {}}},
        BrowserKeyCase{
            "CtrlNumLock", "NumLock", true, false, {PcKey::NumLock, false, true, false, {}}},
        BrowserKeyCase{
            "CapsLock", "CapsLock", false, false, {PcKey::CapsLock, false, false, false, {}}},
        // Only with Ctrl does Print Screen give a key text, 0 and 114.
        BrowserKeyCase{"CtrlPrintScreen",
                       "PrintScreen",
                       true,
                       false,
                       {PcKey::PrintScreen, false, true, false, QueuedKey{0, 114}}},
        BrowserKeyCase{"PrintScreen",
                       "PrintScreen",
                       false,
                       false,
                       {PcKey::PrintScreen, false, false, false, {}}},
        // The browser tells left and right modifiers apart; the PC's rules do not.
        BrowserKeyCase{
            "ShiftLeft", "ShiftLeft", false, false, {PcKey::Shift, false, false, false, {}}},
        BrowserKeyCase{
            "ShiftRight", "ShiftRight", false, false, {PcKey::Shift, false, false, false, {}}},
        BrowserKeyCase{
            "ControlLeft", "ControlLeft", true, false, {PcKey::Ctrl, false, true, false, {}}},
        BrowserKeyCase{
            "ControlRight", "ControlRight", true, false, {PcKey::Ctrl, false, true, false, {}}},
        BrowserKeyCase{"AltLeft", "AltLeft", false, true, {PcKey::Alt, false, false, true, {}}},
        BrowserKeyCase{"AltRight", "AltRight", false, true, {PcKey::Alt, false, false, true, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every other key reaches the console as the bytes its terminal sends.
TEST(BrowserKeys, LeavesTheKeysATerminalSendsToIt) {
  for (const char* code : {"KeyA", "Enter", "Escape", "ArrowUp", "F1", "Insert", "Backslash",
                           "Numpad5", "", "pause", "Pause "}) {
    EXPECT_EQ(browserKeyEvent(code, true, false), std::nullopt) << code;
  }
}

}  // namespace
}  // namespace veldran::platform
