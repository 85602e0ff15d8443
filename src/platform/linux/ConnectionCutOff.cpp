#include "platform/linux/ConnectionCutOff.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace veldran::platform {
namespace {

constexpr int cutOffSignal = SIGURG;
// After its deadline, a cut-off strikes again this often until it is disarmed.
constexpr long restrikeNs = 10'000'000;
// Marks the cut-offs' own timers among the SIGURGs; the low bits name the cut-off's slot.
constexpr int timerCookie = 0x6375'0000;
// More cut-offs than the printer ever has at once.
constexpr int slotCount = 8;

constexpr std::int64_t nsPerSecond = 1'000'000'000;

std::int64_t monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * nsPerSecond + now.tv_nsec;
}

timespec asTimespec(std::int64_t ns) {
  return {static_cast<time_t>(ns / nsPerSecond), static_cast<long>(ns % nsPerSecond)};
}

// One cut-off's state, which the handler reads with lock-free atomics.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> armed{false};
  std::atomic<bool> cut{false};
  // On the timer's own clock, CLOCK_MONOTONIC.
  std::atomic<std::int64_t> deadline{0};
  std::atomic<int (*)(const void*)> descriptor{nullptr};
  std::atomic<const void*> context{nullptr};
  std::atomic<int> fixedFd{-1};
  timer_t timer{};
  // A child made by fork has none of its parent's timers: it makes its own.
  pid_t timerMadeBy = 0;
};
std::array<Slot, slotCount> slots;

int fixedDescriptor(const void* slot) {
  return static_cast<const Slot*>(slot)->fixedFd.load();
}

// Acts only once the slot's own deadline has passed, whoever sent the signal: a stale expiry
// of an earlier arming, or one forged with the timers' value, finds the deadline ahead.
void strike(Slot& slot) {
  if (!slot.armed.load() || monotonicNow() < slot.deadline.load()) return;
  slot.cut.store(true);
  const auto descriptor = slot.descriptor.load();
  if (const int fd = descriptor != nullptr ? descriptor(slot.context.load()) : -1; fd >= 0) {
    shutdown(fd, SHUT_RDWR);
  }
}

void onTimer(int /*signal*/, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  if (info->si_code == SI_TIMER) {
    const int index = info->si_value.sival_int - timerCookie;
    if (index >= 0 && index < slotCount) strike(slots[static_cast<std::size_t>(index)]);
  }
  errno = savedErrno;
}

// Whatever was left blocked or ignored (by the parent, or by anybody since), the handler is
// in place and the signal comes through before a timer is started.
bool readyToStrike() {
  struct sigaction action {};
  action.sa_sigaction = onTimer;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(cutOffSignal, &action, nullptr) != 0) return false;
  sigset_t urgent;
  sigemptyset(&urgent);
  sigaddset(&urgent, cutOffSignal);
  return sigprocmask(SIG_UNBLOCK, &urgent, nullptr) == 0;
}

// A cut-off's slot, taken at its first arming and kept until it goes; nothing when all are
// taken.
Slot* slotOf(int& index) {
  for (int free = 0; index < 0 && free < slotCount; ++free) {
    if (!slots[static_cast<std::size_t>(free)].taken.exchange(true)) index = free;
  }
  return index >= 0 ? &slots[static_cast<std::size_t>(index)] : nullptr;
}

bool haveTimer(Slot& slot, int index) {
  if (slot.timerMadeBy == getpid()) return true;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = cutOffSignal;
  event.sigev_value.sival_int = timerCookie + index;
  if (timer_create(CLOCK_MONOTONIC, &event, &slot.timer) != 0) return false;
  slot.timerMadeBy = getpid();
  return true;
}

// At deadline, then every few milliseconds; a deadline already passed strikes at once.
bool startTimer(Slot& slot, std::int64_t deadline) {
  itimerspec when{};
  when.it_value = asTimespec(deadline);
  when.it_interval = asTimespec(restrikeNs);
  return timer_settime(slot.timer, TIMER_ABSTIME, &when, nullptr) == 0;
}

void stopTimer(Slot& slot) {
  if (slot.timerMadeBy != getpid()) return;
  const itimerspec stopped{};
  timer_settime(slot.timer, 0, &stopped, nullptr);
}

}  // namespace

ConnectionCutOff::~ConnectionCutOff() {
  if (slot_ < 0) return;
  disarm();
  slots[static_cast<std::size_t>(slot_)].taken.store(false);
}

bool ConnectionCutOff::arm(Connection connection, Clock::time_point deadline) {
  disarm();
  Slot* const own = slotOf(slot_);
  if (own == nullptr || connection.descriptor == nullptr) return false;
  Slot& slot = *own;
  slot.cut.store(false);
  if (!readyToStrike() || !haveTimer(slot, slot_)) return false;
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
  const std::int64_t at = monotonicNow() + left.count();
  slot.descriptor.store(connection.descriptor);
  slot.context.store(connection.context);
  slot.deadline.store(at);
  slot.armed.store(true);
  armed_ = startTimer(slot, at);
  if (!armed_) slot.armed.store(false);
  return armed_;
}

bool ConnectionCutOff::arm(int fd, Clock::time_point deadline) {
  disarm();
  Slot* const own = slotOf(slot_);
  if (own == nullptr || fd < 0) return false;
  own->fixedFd.store(fd);
  return arm(Connection{fixedDescriptor, own}, deadline);
}

void ConnectionCutOff::disarm() {
  if (!armed_) return;
  armed_ = false;
  Slot& slot = slots[static_cast<std::size_t>(slot_)];
  slot.armed.store(false);
  stopTimer(slot);
}

bool ConnectionCutOff::cutOff() const {
  return slot_ >= 0 && slots[static_cast<std::size_t>(slot_)].cut.load();
}

}  // namespace veldran::platform
