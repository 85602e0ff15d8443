#pragma once
// Standard input and output when they are not the terminal: plain byte streams.

#include <array>
#include <cstdint>

#include "console/Devices.h"

namespace veldran::platform {

// Makes sure descriptors 0, 1 and 2 are open, so that a program started with one of them
// closed reads an empty input or writes into nothing instead of into a file it opens later.
void openStandardDescriptors();

class StandardInput final : public console::ByteInput {
 public:
  explicit StandardInput(int fd = 0) : fd_(fd) {}

  Result read(std::uint8_t& byte) override;
  [[nodiscard]] console::MessageCode failure() const override { return failure_; }

 private:
  Result refill();

  int fd_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  console::MessageCode failure_ = console::message::none;
};

class StandardOutput final : public console::ByteOutput {
 public:
  explicit StandardOutput(int fd = 1) : fd_(fd) {}
  console::MessageCode write(std::string_view bytes) override;

 private:
  int fd_;
};

// Which failures of a read or a write are failures of the device behind the stream (and so
// reported), rather than text that is merely lost.
console::MessageCode readFailure(int error);
console::MessageCode writeFailure(int error);

}  // namespace veldran::platform
