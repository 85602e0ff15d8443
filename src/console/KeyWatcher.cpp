#include "console/KeyWatcher.h"

#include <utility>

#include "console/PcKeyboard.h"

namespace veldran::console {
namespace {

std::uint32_t requestFlag(KeyRequest request) {
  switch (request) {
    case KeyRequest::Break:
      return breakRequest;
    case KeyRequest::PauseToggle:
      return pauseToggle;
    case KeyRequest::PrinterEchoToggle:
      return printerEchoToggle;
    case KeyRequest::None:
      break;
  }
  return 0;
}

}  // namespace

void KeyWatcher::handle(const KeyEvent& event) {
  // A key acts when it goes down; its release gives nothing.
  if (event.released) return;
  if (holdBack(event)) return;
  if (event.queued) queue_.push(*event.queued);
}

// Applies the keyboard's hold-back rules to a pressed key; true when the key goes no further.
bool KeyWatcher::holdBack(const KeyEvent& event) {
  const HoldBackRule rule = holdBackRule(event, paused());
  if (rule.request != KeyRequest::None) post(requestFlag(rule.request));
  return rule.heldBack;
}

}  // namespace veldran::console
