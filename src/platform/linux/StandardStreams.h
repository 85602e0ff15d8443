#pragma once
// Standard input and output when they are not the terminal: plain byte streams.

#include <sys/types.h>
#include <sys/uio.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "console/Devices.h"
#include "platform/linux/EventSource.h"

namespace veldran::platform {

// Makes sure descriptors 0, 1 and 2 are open, so that a program started with one of them
// closed reads an empty input or writes into nothing instead of into a file it opens later.
void openStandardDescriptors();

// The bytes after the last one the quiz used belong to whoever reads the input next: from a
// file the input reads ahead, and the program's endings set the file's offset back to the
// first unused byte; from a pipe or a device it reads no more than it uses, a byte at a time.
// Also a source of the event loop: while the console reads it, a wait ends when it can be read.
class StandardInput final : public console::ByteInput, public EventSource {
 public:
  explicit StandardInput(int fd = 0);

  Result read(std::uint8_t& byte) override;
  [[nodiscard]] Readiness readiness(Input input) const override;
  After take(bool readable, Clock::time_point now, std::vector<console::KeyEvent>& keys,
             Found& found) override;
  [[nodiscard]] console::MessageCode failure() const override { return failure_; }
  // Where the first unused byte of a file stands, kept up to date with every byte taken so
  // that a signal's handler can set the offset back; -1 for a source that cannot seek back.
  [[nodiscard]] const std::atomic<off_t>& unusedOffset() const { return unusedOffset_; }
  // Leaves a file's offset at the first unused byte. Async-signal-safe.
  void giveBackUnread() const;

 private:
  Result refill();

  int fd_;
  std::atomic<off_t> unusedOffset_{-1};
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  console::MessageCode failure_ = console::message::none;
};

// Text lost without a report is noted once on standard error, as "veldran: write error: "
// and the system's reason.
class StandardOutput final : public console::ByteOutput {
 public:
  explicit StandardOutput(int fd = 1, int errorFd = 2) : fd_(fd), errorFd_(errorFd) {}
  // One writev for the pieces (as many as the system takes at once), again for what a short
  // write left.
  Written writePieces(std::span<const std::string_view> pieces) override;
  [[nodiscard]] bool textLost() const override { return textLost_; }
  [[nodiscard]] bool readerGone() const override { return readerGone_; }

 private:
  console::MessageCode failed(int error);
  void noteLostText(int error) const;

  int fd_;
  int errorFd_;
  std::vector<iovec> vectors_;  // kept, so that a write allocates nothing
  bool textLost_ = false;
  bool readerGone_ = false;
};

// Which failures of a read or a write are failures of the device behind the stream (and so
// reported), rather than text that is merely lost.
console::MessageCode readFailure(int error);
console::MessageCode writeFailure(int error);

}  // namespace veldran::platform
