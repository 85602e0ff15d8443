#pragma once
// Sees every key the moment the console takes it from the host, before it can enter the
// type-ahead queue. It posts the break, pause and printer-echo requests that the step check
// later acts on, holds those keys back, and passes every other key on to the queue.
//
// It runs on the console's own thread, wherever the console takes the host's events (a wait,
// or once a frame while drawing goes on): a key can matter only at the next step, wait or frame
// anyway, so noticing it there is the same to the user as noticing it when it is pressed.

#include <cstdint>
#include <utility>

#include "console/KeyEvent.h"
#include "console/KeyQueue.h"

namespace veldran::console {

// Request flags; a request posted again before it is taken counts once.
enum Request : std::uint32_t {
  printerEchoToggle = 1U << 0,
  pauseToggle = 1U << 1,
  breakRequest = 1U << 2,
};

class KeyWatcher {
 public:
  explicit KeyWatcher(KeyQueue& queue) : queue_(queue) {}
  KeyWatcher(const KeyWatcher&) = delete;
  KeyWatcher& operator=(const KeyWatcher&) = delete;

  // The rules for one key pressed or released.
  void handle(const KeyEvent& event);
  void post(std::uint32_t requests) { requests_ |= requests; }

  [[nodiscard]] bool anyRequest() const { return requests_ != 0; }
  std::uint32_t takeRequests() { return std::exchange(requests_, 0); }

  // Only the step check changes the paused state; the watcher reads it.
  void setPaused(bool paused) { paused_ = paused; }
  [[nodiscard]] bool paused() const { return paused_; }

 private:
  bool holdBack(const KeyEvent& event);

  KeyQueue& queue_;
  std::uint32_t requests_ = 0;
  bool paused_ = false;
};

}  // namespace veldran::console
