#include "KeyTester.h"

#include <array>
#include <cstdlib>

namespace veldran::keytest {
namespace {

using console::KeyEvent;
using console::KeyText;
using console::PcKey;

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

struct NamedKey {
  PcKey key;
  std::string_view name;
};

// The keys that put nothing into the queue by themselves.
constexpr std::array pcKeyNames = {
    NamedKey{PcKey::Break, "Break"},
    NamedKey{PcKey::ScrollLock, "Scroll Lock"},
    NamedKey{PcKey::NumLock, "Num Lock"},
    NamedKey{PcKey::Pause, "Pause"},
    NamedKey{PcKey::PrintScreen, "Print Screen"},
    NamedKey{PcKey::Insert, "Insert"},
    NamedKey{PcKey::CapsLock, "Caps Lock"},
    NamedKey{PcKey::Shift, "Shift"},
    NamedKey{PcKey::Ctrl, "Ctrl"},
    NamedKey{PcKey::Alt, "Alt"},
};

std::string_view pcKeyName(PcKey key) {
  for (const NamedKey& named : pcKeyNames) {
    if (named.key == key) return named.name;
  }
  return "a key";
}

bool isModifier(PcKey key) {
  return key == PcKey::Shift || key == PcKey::Ctrl || key == PcKey::Alt;
}

std::string withModifiers(const KeyEvent& event, std::string_view name) {
  std::string text;
  if (event.ctrl && event.key != PcKey::Ctrl) text.append("Ctrl+");
  if (event.alt && event.key != PcKey::Alt) text.append("Alt+");
  text.append(name);
  return text;
}

std::string number(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// "2 bytes: 0, 59  F1"
std::string extendedText(std::uint8_t code) {
  std::string text = "2 bytes:  0, " + number(code, 3);
  const std::string_view name = extendedKeyName(code);
  if (!name.empty()) text.append("  ").append(name);
  return text;
}

// The keys that type a control code of their own.
constexpr std::array controlNames = {
    NamedCode{8, "Backspace, Ctrl+H"},   NamedCode{9, "Tab, Ctrl+I"},
    NamedCode{10, "Ctrl+Enter, Ctrl+J"}, NamedCode{13, "Enter, Ctrl+M"},
    NamedCode{27, "Esc, Ctrl+["},        NamedCode{127, "Ctrl+Backspace"},
};

// "1 byte:  97  a", the character as the console shows it.
std::string characterText(std::uint8_t code) {
  std::string text = "1 byte:  " + number(code, 6) + "  ";
  if (code == ' ') return text + "space";
  text.push_back(static_cast<char>(code));
  for (const NamedCode& named : controlNames) {
    if (named.code == code) return text.append("  ").append(named.name);
  }
  if (code < 32) text.append("  Ctrl+").push_back(static_cast<char>(code + 64));
  return text;
}

}  // namespace

std::string_view extendedKeyName(std::uint8_t code) {
  for (const NamedCode& named : extendedNames) {
    if (named.code == code) return named.name;
  }
  return {};
}

void KeyTester::NoSystem::exitProcess(int status) {
  std::exit(status);
}

KeyTester::KeyTester() : console_({system_, display_, keyboard_, input_, output_, printer_}) {}

std::string KeyTester::describe(const KeyEvent& event) {
  if (event.released)
    return withModifiers(event, pcKeyName(event.key)) + " released: gives nothing";
  console::KeyWatcher& watcher = console_.keyWatcher();
  watcher.handle(event);
  const std::uint32_t requests = watcher.takeRequests();
  // One key puts one entry into the queue at most, so one poll takes it.
  const KeyText text = console_.KeyPoll();

  if ((requests & console::breakRequest) != 0) {
    countTowardsQuit(QuitKey::breakKey);
    return withModifiers(event, pcKeyName(event.key)) + ": break, the quiz ends with *Break*";
  }
  if ((requests & console::pauseToggle) != 0) {
    countTowardsQuit(QuitKey::none);
    return withModifiers(event, pcKeyName(event.key)) + ": pause, the quiz waits for the next key";
  }
  std::string line;
  if ((requests & console::printerEchoToggle) != 0) line = "printer echo on or off, then ";
  if (text.size() == 1) {
    countTowardsQuit(text[0] == 'q' || text[0] == 'Q' ? QuitKey::q : QuitKey::none);
    return line + characterText(text[0]);
  }
  if (text.size() == 2) {
    countTowardsQuit(QuitKey::none);
    return line + extendedText(text[1]);
  }
  if (event.queued) {
    countTowardsQuit(QuitKey::none);
    std::string dropped = "dropped:  0, " + number(event.queued->extendedCode, 3);
    const std::string_view name = extendedKeyName(event.queued->extendedCode);
    if (!name.empty()) dropped.append("  ").append(name);
    return dropped + ", the quiz never sees it";
  }
  if (event.key == PcKey::Ordinary) {
    countTowardsQuit(QuitKey::none);
    return withModifiers(event, "a key") + " that gives no PC key: nothing";
  }
  if (!isModifier(event.key)) countTowardsQuit(QuitKey::none);
  return withModifiers(event, pcKeyName(event.key)) +
         (isModifier(event.key) ? " alone: gives nothing" : ": gives nothing");
}

void KeyTester::countTowardsQuit(QuitKey key) {
  finished_ = key != QuitKey::none && key == lastQuitKey_;
  lastQuitKey_ = key;
}

}  // namespace veldran::keytest
