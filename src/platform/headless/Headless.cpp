/*
 * Holds a thread that waits for keys until another stops it.
 */
#include "platform/headless/Headless.h"

namespace veldran::platform {

bool IdleKeyboard::waitForKeys(std::vector<console::KeyEvent>& /*events*/) {
  std::unique_lock lock(mutex_);
  // A stop() that came first is seen here, without blocking.
  stopped_.wait(lock, [this] { return stop_; });
  return false;
}

void IdleKeyboard::stop() {
  {
    const std::scoped_lock lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
}

}  // namespace veldran::platform
