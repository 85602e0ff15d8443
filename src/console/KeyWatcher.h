#pragma once
// Sees every key the moment it is pressed, before it can enter the type-ahead queue. It
// posts the break, pause and printer-echo requests that the step check later acts on, holds
// those keys back, and passes every other key on to the queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "console/Devices.h"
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
  ~KeyWatcher() { stop(); }

  // Reads the keyboard on a thread of its own until stop().
  void start(KeySource& source);
  void stop();
  [[nodiscard]] bool started() const { return thread_.joinable(); }

  // The rules for one key, as the watcher's thread applies them.
  void handle(const KeyEvent& event);
  void post(std::uint32_t requests);

  // Called after a request is posted, from the thread that posted it: a wait for redirected
  // standard input has to wake for it.
  void onRequest(std::function<void()> wake) { wakeForRequest_ = std::move(wake); }

  [[nodiscard]] bool anyRequest() const { return requests_.load(std::memory_order_relaxed) != 0; }
  std::uint32_t takeRequests() { return requests_.exchange(0, std::memory_order_acquire); }

  // Only the step check changes the paused state; the watcher reads it.
  void setPaused(bool paused) { paused_.store(paused, std::memory_order_release); }
  [[nodiscard]] bool paused() const { return paused_.load(std::memory_order_acquire); }

  // Every batch of keys, every request and every wish of the display for a fresh look
  // advances the generation; a waiting thread sleeps until it moves.
  [[nodiscard]] std::uint32_t generation() const {
    return generation_.load(std::memory_order_acquire);
  }
  void waitForChange(std::uint32_t seen) const { generation_.wait(seen); }
  void wake();
  // The keyboard has gone for good (the terminal hung up): nobody waits for a key then.
  [[nodiscard]] bool keyboardGone() const { return gone_.load(std::memory_order_acquire); }

 private:
  void run(KeySource& source);
  bool holdBack(const KeyEvent& event);

  KeyQueue& queue_;
  std::atomic<std::uint32_t> requests_{0};
  std::atomic<bool> paused_{false};
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<bool> gone_{false};
  std::function<void()> wakeForRequest_;
  KeySource* source_ = nullptr;
  std::thread thread_;
};

}  // namespace veldran::console
