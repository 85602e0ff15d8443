#include "platform/linux/ConnectionCutOff.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>

namespace veldran::platform {
namespace {

constexpr int cutOffSignal = SIGURG;

// What the handler touches, read with lock-free atomics.
std::atomic<int> armedFd{-1};
std::atomic<bool> wasCut{false};

timer_t cutOffTimer{};
bool timerMade = false;

void onCutOff(int /*signal*/) {
  if (const int fd = armedFd.exchange(-1); fd >= 0) {
    shutdown(fd, SHUT_RDWR);
    wasCut.store(true);
  }
}

bool makeTimer() {
  if (timerMade) return true;
  struct sigaction action {};
  action.sa_handler = onCutOff;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(cutOffSignal, &action, nullptr) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = cutOffSignal;
  timerMade = timer_create(CLOCK_MONOTONIC, &event, &cutOffTimer) == 0;
  return timerMade;
}

bool setTimer(std::chrono::nanoseconds after) {
  itimerspec when{};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(after);
  when.it_value.tv_sec = seconds.count();
  when.it_value.tv_nsec = (after - seconds).count();
  return timer_settime(cutOffTimer, 0, &when, nullptr) == 0;
}

// A child made by fork has none of its parent's timers: the first arming there makes its own.
bool startTimer(std::chrono::nanoseconds after) {
  if (makeTimer() && setTimer(after)) return true;
  timerMade = false;
  return makeTimer() && setTimer(after);
}

}  // namespace

bool ConnectionCutOff::arm(int fd, Clock::time_point deadline) {
  disarm();
  wasCut.store(false);
  if (fd < 0) return false;
  armedFd.store(fd);
  // A deadline already passed still cuts, at once: a zero would stop the timer instead.
  const auto left = std::max(deadline - Clock::now(), Clock::duration(std::chrono::nanoseconds(1)));
  armed_ = startTimer(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
  if (!armed_) armedFd.store(-1);
  return armed_;
}

void ConnectionCutOff::disarm() {
  if (!armed_) return;
  armed_ = false;
  armedFd.store(-1);
  setTimer(std::chrono::nanoseconds::zero());
}

bool ConnectionCutOff::cutOff() const {
  return armed_ && wasCut.load();
}

}  // namespace veldran::platform
