#include "console/KeyQueue.h"

namespace veldran::console {

bool KeyQueue::push(QueuedKey key) {
  const std::scoped_lock lock(mutex_);
  if (keys_.size() >= capacity) return false;
  keys_.push_back(key);
  size_.store(keys_.size(), std::memory_order_release);
  return true;
}

std::optional<QueuedKey> KeyQueue::pop() {
  if (empty()) return std::nullopt;
  const std::scoped_lock lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  const QueuedKey key = keys_.front();
  keys_.pop_front();
  size_.store(keys_.size(), std::memory_order_release);
  return key;
}

void KeyQueue::clear() {
  const std::scoped_lock lock(mutex_);
  keys_.clear();
  size_.store(0, std::memory_order_release);
}

}  // namespace veldran::console
