#pragma once
// A test's wait for a child process of its own, bounded: a child that hangs fails the test
// instead of holding it, and is killed and reaped.

#include <sys/types.h>
#include <sys/wait.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

namespace veldran::testing {

// The child's wait status once it has ended, or nothing when it had not within the timeout.
inline std::optional<int> exitStatusWithin(pid_t child, std::chrono::milliseconds timeout) {
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    if (std::chrono::steady_clock::now() >= giveUp) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return std::nullopt;
}

}  // namespace veldran::testing
