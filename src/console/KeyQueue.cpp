/*
 * A full queue refuses the newest key and keeps the older ones; an empty one yields no value.
 */
#include "console/KeyQueue.h"

namespace veldran::console {

bool KeyQueue::push(QueuedKey key) {
  if (keys_.size() >= capacity) return false;
  keys_.push_back(key);
  return true;
}

std::optional<QueuedKey> KeyQueue::pop() {
  if (keys_.empty()) return std::nullopt;
  const QueuedKey key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace veldran::console
