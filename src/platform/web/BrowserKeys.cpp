#include "platform/web/BrowserKeys.h"

#include <array>

namespace veldran::platform {
namespace {

using console::PcKey;

struct BrowserKey {
  std::string_view code;
  PcKey key;
};

// The browser names the left and right modifiers apart; the PC's rules do not.
constexpr std::array browserKeys = {
    BrowserKey{"Pause", PcKey::Pause},       BrowserKey{"ScrollLock", PcKey::ScrollLock},
    BrowserKey{"NumLock", PcKey::NumLock},   BrowserKey{"PrintScreen", PcKey::PrintScreen},
    BrowserKey{"CapsLock", PcKey::CapsLock}, BrowserKey{"ShiftLeft", PcKey::Shift},
    BrowserKey{"ShiftRight", PcKey::Shift},  BrowserKey{"ControlLeft", PcKey::Ctrl},
    BrowserKey{"ControlRight", PcKey::Ctrl}, BrowserKey{"AltLeft", PcKey::Alt},
    BrowserKey{"AltRight", PcKey::Alt},
};

// Ctrl+Print Screen is the one of these keys that also enters the type-ahead queue.
constexpr std::uint8_t ctrlPrintScreenCode = 114;

}  // namespace

std::optional<console::KeyEvent> browserKeyEvent(std::string_view code, bool ctrl, bool alt) {
  for (const BrowserKey& entry : browserKeys) {
    if (entry.code != code) continue;
    console::KeyEvent event{entry.key, false, ctrl, alt, std::nullopt};
    if (entry.key == PcKey::PrintScreen && ctrl) {
      event.queued = console::QueuedKey{0, ctrlPrintScreenCode};
    }
    return event;
  }
  return std::nullopt;
}

}  // namespace veldran::platform
