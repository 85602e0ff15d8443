#include "platform/linux/StandardStreams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace veldran::platform {

using console::MessageCode;
namespace message = console::message;

void openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

MessageCode readFailure(int error) {
  switch (error) {
    case EIO:
      return message::deviceIoError;
    case ENXIO:
    case ENODEV:
      return message::deviceUnavailable;
    case EACCES:
    case EPERM:
      return message::permissionDenied;
    default:
      return message::none;  // not a device fault: the input simply ends
  }
}

MessageCode writeFailure(int error) {
  switch (error) {
    case EIO:
      return message::deviceFault;
    case ENXIO:
    case ENODEV:
      return message::deviceUnavailable;
    default:
      // A full disk, a file-size limit, a write cut short: the text is lost.
      return message::none;
  }
}

namespace {

// Where a source that can seek back stands now: a file or a disk, never a pipe, a socket or a
// terminal, whatever lseek says of them.
off_t seekableOffset(int fd) {
  struct stat source {};
  if (fstat(fd, &source) != 0 || !(S_ISREG(source.st_mode) || S_ISBLK(source.st_mode))) {
    return -1;
  }
  return lseek(fd, 0, SEEK_CUR);
}

}  // namespace

StandardInput::StandardInput(int fd) : fd_(fd), unusedOffset_(seekableOffset(fd)) {}

EventSource::Readiness StandardInput::readiness(Input input) const {
  if (input != Input::StandardInput) return {};
  return {.fd = fd_, .holdsEvents = false, .heldUntil = std::nullopt};
}

EventSource::After StandardInput::take(bool readable, Clock::time_point /*now*/,
                                       std::vector<console::KeyEvent>& /*keys*/, Found& /*found*/) {
  return readable ? After::EndTheWait : After::GoOn;
}

console::ByteInput::Result StandardInput::read(std::uint8_t& byte) {
  if (next_ == end_) {
    const Result result = refill();
    if (result != Result::Byte) return result;
  }
  byte = buffer_[next_++];
  if (const off_t unused = unusedOffset_.load(std::memory_order_relaxed); unused >= 0) {
    unusedOffset_.store(unused + 1, std::memory_order_relaxed);
  }
  return Result::Byte;
}

void StandardInput::giveBackUnread() const {
  const off_t unused = unusedOffset_.load(std::memory_order_relaxed);
  if (unused >= 0) lseek(fd_, unused, SEEK_SET);
}

// Reads what the source has, without waiting: a source with nothing yet is waited for in the
// console's event wait, which wakes when it can be read.
console::ByteInput::Result StandardInput::refill() {
  for (;;) {
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = poll(&pfd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Result::NotYet;
    // Only a source that can seek back may be read ahead.
    const bool readAhead = unusedOffset_.load(std::memory_order_relaxed) >= 0;
    const ssize_t count = ::read(fd_, buffer_.data(), readAhead ? buffer_.size() : 1);
    if (count > 0) {
      next_ = 0;
      end_ = static_cast<std::size_t>(count);
      return Result::Byte;
    }
    if (count == 0) return Result::End;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return Result::NotYet;
    failure_ = readFailure(errno);
    return failure_ == message::none ? Result::End : Result::Failed;
  }
}

console::ByteOutput::Written StandardOutput::writePieces(std::span<const std::string_view> pieces) {
  Written result;
  std::size_t piece = 0;   // the first piece not written whole
  std::size_t offset = 0;  // how much of it is written
  const auto most = static_cast<std::size_t>(IOV_MAX);
  while (piece < pieces.size()) {
    vectors_.clear();
    for (std::size_t i = piece; i < pieces.size() && vectors_.size() < most; ++i) {
      const std::string_view rest = i == piece ? pieces[i].substr(offset) : pieces[i];
      vectors_.push_back({const_cast<char*>(rest.data()), rest.size()});
    }
    const ssize_t written = writev(fd_, vectors_.data(), static_cast<int>(vectors_.size()));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd pfd{fd_, POLLOUT, 0};
      poll(&pfd, 1, -1);
      continue;
    }
    if (written <= 0) {
      // Refused: a zero is a write cut short without a reason.
      result.failure = failed(written < 0 ? errno : 0);
      return result;
    }
    result.bytes += static_cast<std::size_t>(written);
    for (auto left = static_cast<std::size_t>(written); left > 0;) {
      const std::size_t take = std::min(left, pieces[piece].size() - offset);
      left -= take;
      offset += take;
      if (offset == pieces[piece].size()) {
        ++piece;
        offset = 0;
      }
    }
    while (piece < pieces.size() && pieces[piece].empty()) ++piece;
  }
  return result;
}

// A device failure is reported; a reader that went away ends the program quietly; anything
// else loses the text, which the user is told once.
MessageCode StandardOutput::failed(int error) {
  if (error == EPIPE) {
    readerGone_ = true;
    return message::none;
  }
  if (const MessageCode failure = writeFailure(error); failure != message::none) return failure;
  if (!textLost_) noteLostText(error);
  textLost_ = true;
  return message::none;
}

void StandardOutput::noteLostText(int error) const {
  std::string line = "veldran: write error";
  if (error != 0) line.append(": ").append(std::strerror(error));
  line.push_back('\n');
  [[maybe_unused]] const ssize_t written = ::write(errorFd_, line.data(), line.size());
}

}  // namespace veldran::platform
