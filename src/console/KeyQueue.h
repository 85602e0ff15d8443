#pragma once
// The type-ahead queue: keys go in on the key watcher's thread in the order typed and come
// out on the quiz's thread, oldest first.

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "console/KeyEvent.h"

namespace veldran::console {

class KeyQueue {
 public:
  // Far more than anyone types ahead; past it a key is dropped, as a full PC queue drops it.
  static constexpr std::size_t capacity = std::size_t{1} << 20;

  // False when the queue was full and the key was dropped.
  bool push(QueuedKey key);
  std::optional<QueuedKey> pop();
  void clear();
  // One relaxed load, so that a poll of an empty queue costs next to nothing.
  [[nodiscard]] bool empty() const { return size_.load(std::memory_order_acquire) == 0; }

 private:
  std::mutex mutex_;
  std::deque<QueuedKey> keys_;
  std::atomic<std::size_t> size_{0};
};

}  // namespace veldran::console
