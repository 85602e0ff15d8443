#include "platform/linux/EventLoop.h"

#include <cerrno>
#include <chrono>
#include <optional>

namespace veldran::platform {
namespace {

using Clock = console::EventWait::Clock;

// The poll's timeout for the earliest deadline: -1 for none, rounded up to whole milliseconds
// so that a wait never returns just before its deadline.
int timeoutFor(std::optional<Clock::time_point> earliest, Clock::time_point now) {
  if (!earliest) return -1;
  const auto left = *earliest - now;
  if (left <= Clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(milliseconds)>(milliseconds, 1'000'000));
}

void keepEarliest(std::optional<Clock::time_point>& earliest,
                  std::optional<Clock::time_point> deadline) {
  if (deadline && (!earliest || *deadline < *earliest)) earliest = deadline;
}

bool readable(const pollfd& fd) {
  return (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

EventLoop::EventLoop(const HostClock& clock, std::initializer_list<EventSource*> sources)
    : clock_(clock), sources_(sources), slots_(sources.size()) {
  fds_.reserve(sources.size());
}

console::EventWait::Found EventLoop::wait(Deadline deadline, Input input,
                                          std::vector<console::KeyEvent>& keys) {
  Found found;
  for (;;) {
    const int timeout = preparePoll(deadline, input);
    const int ready = poll(fds_.data(), fds_.size(), timeout);
    const int error = ready < 0 ? errno : 0;
    if (takeEvents(ready >= 0, keys, found) != After::GoOn) return found;
    // Only an interrupted wait is waited again; any other failure would repeat for ever, and
    // the console ends the program for it.
    if (ready < 0 && error != EINTR) {
      found.waitFailed = {"waiting for input", error};
      return found;
    }
    if (deadline && now() >= *deadline) {
      found.deadlinePassed = true;
      return found;
    }
  }
}

void EventLoop::discardTypedKeys() {
  const Clock::time_point discardedAt = now();
  for (EventSource* source : sources_) source->discardTypedKeys(discardedAt);
}

int EventLoop::preparePoll(Deadline deadline, Input input) {
  fds_.clear();
  bool holdsEvents = false;
  std::optional<Clock::time_point> earliest = deadline;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const EventSource::Readiness readiness = sources_[i]->readiness(input);
    slots_[i] = readiness.fd >= 0 ? fds_.size() : sources_.size();
    if (readiness.fd >= 0) fds_.push_back({readiness.fd, POLLIN, 0});
    holdsEvents = holdsEvents || readiness.holdsEvents;
    keepEarliest(earliest, readiness.heldUntil);
  }
  // Events already there are handed over without waiting.
  return holdsEvents ? 0 : timeoutFor(earliest, now());
}

// Each source in turn; a poll that failed found nothing readable, but what the sources have
// without it still counts.
EventSource::After EventLoop::takeEvents(bool polled, std::vector<console::KeyEvent>& keys,
                                         Found& found) {
  const Clock::time_point takenAt = now();
  After after = After::GoOn;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const bool isReadable = polled && slots_[i] < fds_.size() && readable(fds_[slots_[i]]);
    const After afterThis = sources_[i]->take(isReadable, takenAt, keys, found);
    if (afterThis == After::EndTheWaitAtOnce) return afterThis;
    if (afterThis == After::EndTheWait) after = afterThis;
  }
  return after;
}

}  // namespace veldran::platform
