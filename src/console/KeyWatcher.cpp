#include "console/KeyWatcher.h"

#include <vector>

namespace veldran::console {
namespace {

bool isBreakKey(const KeyEvent& event) {
  const bool breakCap =
      event.key == PcKey::Break || event.key == PcKey::ScrollLock || event.key == PcKey::Pause;
  return breakCap && event.ctrl;
}

// The Pause key of a 101-key keyboard arrives as Ctrl+Num Lock.
bool isPauseKey(const KeyEvent& event) {
  return (event.key == PcKey::NumLock && event.ctrl) || (event.key == PcKey::Pause && !event.ctrl);
}

bool passesWhilePaused(PcKey key) {
  return key == PcKey::Shift || key == PcKey::Ctrl;
}

bool heldWhilePaused(PcKey key) {
  return key == PcKey::Alt || key == PcKey::Insert || key == PcKey::CapsLock ||
         key == PcKey::NumLock || key == PcKey::ScrollLock;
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

// Applies the watcher's rules to a pressed key; true when the key goes no further.
bool KeyWatcher::holdBack(const KeyEvent& event) {
  const bool isPaused = paused();
  if (isBreakKey(event) || (isPauseKey(event) && event.ctrl)) {
    if (event.alt) return true;  // Ctrl+Alt+Break and Ctrl+Alt+Num Lock: no effect
  }
  if (isBreakKey(event)) {
    post(isPaused ? pauseToggle : breakRequest);  // while paused, a break only resumes
    return true;
  }
  if (isPauseKey(event) && !event.alt) {
    if (!isPaused) post(pauseToggle);
    return true;
  }
  if (event.key == PcKey::PrintScreen && event.ctrl) {
    post(printerEchoToggle);
    return false;  // it still goes into the queue as 0, 114
  }
  if (!isPaused) return false;
  if (passesWhilePaused(event.key)) return false;
  if (!heldWhilePaused(event.key)) post(pauseToggle);  // the key that resumes is not queued
  return true;
}

}  // namespace veldran::console
