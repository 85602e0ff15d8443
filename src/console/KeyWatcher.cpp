#include "console/KeyWatcher.h"

#include <vector>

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

void KeyWatcher::start(KeySource& source) {
  if (thread_.joinable()) return;
  source_ = &source;
  thread_ = std::thread([this, &source] { run(source); });
}

void KeyWatcher::stop() {
  if (!thread_.joinable()) return;
  source_->stop();
  thread_.join();
}

void KeyWatcher::run(KeySource& source) {
  std::vector<KeyEvent> events;
  for (;;) {
    events.clear();
    const bool alive = source.waitForKeys(events);
    for (const KeyEvent& event : events) handle(event);
    if (!alive) gone_.store(true, std::memory_order_release);
    // No keys: the display wants a fresh look, or the keyboard is gone.
    if (events.empty()) wake();
    if (!alive) return;
  }
}

void KeyWatcher::wake() {
  generation_.fetch_add(1, std::memory_order_acq_rel);
  generation_.notify_all();
}

void KeyWatcher::post(std::uint32_t requests) {
  requests_.fetch_or(requests, std::memory_order_release);
  wake();
  if (wakeForRequest_) wakeForRequest_();
}

void KeyWatcher::handle(const KeyEvent& event) {
  // A key acts when it goes down; its release gives nothing.
  if (event.released) return;
  if (holdBack(event)) return;
  if (event.queued && queue_.push(*event.queued)) wake();
}

// Applies the keyboard's hold-back rules to a pressed key; true when the key goes no further.
bool KeyWatcher::holdBack(const KeyEvent& event) {
  const HoldBackRule rule = holdBackRule(event, paused());
  if (rule.request != KeyRequest::None) post(requestFlag(rule.request));
  return rule.heldBack;
}

}  // namespace veldran::console
