#include "platform/linux/DevicePrinter.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/linux/ControllingTerminal.h"

namespace veldran::platform {

using console::MessageCode;
namespace message = console::message;
using Clock = HostClock::Clock;

namespace {

// Some character devices cannot be polled and always look ready; a device that says it is
// ready and still takes nothing is asked again after this pause instead of at once.
constexpr auto retryPause = std::chrono::milliseconds(1);

}  // namespace

MessageCode deviceFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return message::deviceUnavailable;
    case EACCES:
    case EPERM:
    case EROFS:
      return message::permissionDenied;
    case ENOSPC:
      return message::outOfPaper;
    case EAGAIN:
    case ETIMEDOUT:
      return message::deviceTimeout;
    default:
      return message::deviceIoError;
  }
}

DevicePrinter::DevicePrinter(std::string path, const HostClock& clock,
                             std::chrono::milliseconds deadline)
    : path_(std::move(path)), clock_(clock), deadline_(deadline) {}

DevicePrinter::~DevicePrinter() {
  if (fd_ >= 0) close(fd_);
}

// The path comes from the user's own environment and is opened with the user's own rights, as
// given: no shell, no search. Symbolic links are followed, since that is how device names such
// as /dev/printer usually reach the real device, and a link opens nothing the user could not
// name directly. The open does not wait: a FIFO with nobody reading, or a device that is not
// there, fails at once. It stays non-blocking, so that no device can hold the quiz longer than
// the deadline. A plain file standing in for the printer collects the echoes one after another.
MessageCode DevicePrinter::begin() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (path_.empty() || path_.front() != '/') return message::deviceUnavailable;
  fd_ = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_APPEND);
  if (fd_ < 0) return deviceFailure(errno);
  // The console's own terminal belongs to the screen: an echo written there behind the
  // renderer's back would garble what it shows. The device opened is the one compared, so no
  // name or link can lead around the check.
  if (isControllingTerminal(fd_)) {
    close(fd_);
    fd_ = -1;
    return message::deviceUnavailable;
  }
  return message::none;
}

// Every character must be taken within the deadline of the one before it, as a printer port
// waits for its printer.
MessageCode DevicePrinter::write(std::string_view bytes) {
  if (fd_ < 0) return message::deviceUnavailable;
  auto deadline = clock_.now() + deadline_;
  bool saidReady = false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      deadline = clock_.now() + deadline_;
      saidReady = false;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return deviceFailure(errno);
    auto left = deadline - clock_.now();
    if (left <= Clock::duration::zero()) return message::deviceTimeout;
    if (saidReady) {
      std::this_thread::sleep_for(std::min<Clock::duration>(retryPause, left));
      left = deadline - clock_.now();
      if (left <= Clock::duration::zero()) return message::deviceTimeout;
    }
    pollfd device{fd_, POLLOUT, 0};
    const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const int ready = poll(&device, 1, static_cast<int>(waitMs));
    if (ready < 0 && errno != EINTR) return deviceFailure(errno);
    if (ready > 0 && (device.revents & POLLNVAL) != 0) return message::deviceIoError;
    // Ready, hung up or in error: the next write tells which.
    saidReady = ready > 0;
  }
  return message::none;
}

MessageCode DevicePrinter::end() {
  if (fd_ < 0) return message::none;
  const int result = close(fd_);
  fd_ = -1;
  return result == 0 || errno == EINTR ? message::none : deviceFailure(errno);
}

}  // namespace veldran::platform
