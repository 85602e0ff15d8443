#include "platform/linux/EventLoop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <optional>

#include "platform/linux/Signals.h"

namespace veldran::platform {
namespace {

using Clock = console::EventWait::Clock;

// A storm of resizes (a window dragged by its corner) is shown at most once a frame, in the
// size it has by then.
constexpr auto resizeFrame = std::chrono::microseconds(16'667);  // a 60 Hz display's

// An interrupt signal is the break key.
constexpr console::KeyEvent breakKey{console::PcKey::Break, false, true, false, std::nullopt};

// The poll's timeout for the earliest of the deadlines: -1 for none, rounded up to whole
// milliseconds so that a wait never returns just before its deadline.
int timeoutFor(std::initializer_list<std::optional<Clock::time_point>> deadlines) {
  std::optional<Clock::time_point> earliest;
  for (const std::optional<Clock::time_point>& deadline : deadlines) {
    if (deadline && (!earliest || *deadline < *earliest)) earliest = deadline;
  }
  if (!earliest) return -1;
  const auto left = *earliest - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(milliseconds)>(milliseconds, 1'000'000));
}

bool readable(const pollfd& fd) {
  return (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

console::EventWait::Found EventLoop::wait(Deadline deadline, Input input,
                                          std::vector<console::KeyEvent>& keys) {
  Found found;
  found.keyboardGone = !keyboardThere();
  const std::size_t keysBefore = keys.size();
  const bool readInput = input == Input::StandardInput;
  for (;;) {
    KeySource::Readiness keyboard;
    if (keyboardThere()) keyboard = keyboard_->readiness();
    std::array<pollfd, 4> fds{};
    std::size_t count = 0;
    fds[count++] = {signalFd(), POLLIN, 0};
    fds[count++] = {signalPipe(), POLLIN, 0};
    // A descriptor not polled has no place: its index lies past every one that is.
    const std::size_t keyboardAt = keyboardThere() ? count++ : fds.size();
    if (keyboardAt < count) fds[keyboardAt] = {keyboard.fd, POLLIN, 0};
    const std::size_t inputAt = readInput ? count++ : fds.size();
    if (inputAt < count) fds[inputAt] = {inputFd_, POLLIN, 0};
    // Keys already there are handed over without waiting.
    const bool haveKeys = keys.size() > keysBefore || keyboard.holdsKeys;
    const int timeout = haveKeys ? 0 : timeoutFor({deadline, keyboard.heldUntil, resizeDue_});

    const int ready = poll(fds.data(), count, timeout);
    if (ready < 0) {
      const int error = errno;
      // An ending asked for is taken even when the wait cannot go on (its signal may have
      // interrupted it, and a lowered descriptor limit fails every wait after it).
      if (endRequest() != 0 && lookAtSignals(keys, found) == Look::ReturnNow) return found;
      // Only an interrupted wait is waited again; any other failure would repeat for ever, and
      // the console ends the program for it.
      if (error == EINTR) continue;
      found.waitFailed = {"waiting for input", error};
      return found;
    }
    if (readable(fds[0]) || readable(fds[1]) || endRequest() != 0) {
      if (lookAtSignals(keys, found) == Look::ReturnNow) return found;
    }
    if (resizeDue_ && now() >= *resizeDue_) {
      resizeDue_.reset();
      lastResizeShown_ = now();
      keyboard_->resized();
      return found;
    }
    // A keyboard that goes ends this wait; one that was gone before is no reason to return.
    KeySource::Taken taken;
    if (keyboardAt < count) taken = keyboard_->takeKeys(readable(fds[keyboardAt]), now(), keys);
    if (taken.gone) {
      keyboardGone_ = true;
      found.keyboardGone = true;
    }
    // A reply that changed how the screen is shown wants it shown afresh.
    if (keys.size() > keysBefore || taken.gone || taken.freshLook) return found;
    if (inputAt < count && readable(fds[inputAt])) return found;
    if (deadline && now() >= *deadline) {
      found.deadlinePassed = true;
      return found;
    }
  }
}

// The signals, in order: an ending asked for ends the wait at once; a stop is carried out
// here; an interrupt is the break key; a resize or a continue wants a fresh look.
EventLoop::Look EventLoop::lookAtSignals(std::vector<console::KeyEvent>& keys, Found& found) {
  const SignalsTaken taken = takeSignals();
  if (endRequest() != 0) {
    endingInOrder();
    found.endAsked = true;
    return Look::ReturnNow;
  }
  if (stopRequested()) stopInOrder();
  if (taken.interrupt) keys.push_back(breakKey);
  // A resize is taken at once when none was shown within the last frame, else at the end of
  // that frame.
  if (keyboard_ != nullptr && taken.resized && !resizeDue_) {
    resizeDue_ = lastResizeShown_ ? std::max(now(), *lastResizeShown_ + resizeFrame) : now();
  }
  if (keyboard_ != nullptr && taken.continued) keyboard_->resume();
  return taken.continued ? Look::ReturnNow : Look::GoOn;
}

// Gives the terminal back, keeping the keys typed before the stop, and stops, unless the
// deadline has done both meanwhile. The continue that ends the stop comes through the
// signalfd and takes the terminal again.
void EventLoop::stopInOrder() {
  if (keyboard_ != nullptr) keyboard_->suspend();
  if (takeStopRequest()) kill(getpid(), SIGSTOP);
}

}  // namespace veldran::platform
