#pragma once
// The type-ahead queue: keys go in as the key watcher passes them on, in the order typed, and
// come out with the key polls, oldest first. Both happen on the console's own thread.

#include <cstddef>
#include <deque>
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
  void clear() { keys_.clear(); }
  [[nodiscard]] bool empty() const { return keys_.empty(); }

 private:
  std::deque<QueuedKey> keys_;
};

}  // namespace veldran::console
