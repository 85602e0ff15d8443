#pragma once
// Devices that are not there: the display where no terminal was taken (none, or the program
// runs in the background), which shows nothing; and, for a host whose console is always its
// own (the web page), a standard input that has ended and a standard output that keeps
// nothing.

#include "console/Devices.h"
#include "console/TextScreen.h"

namespace veldran::platform {

class HeadlessDisplay final : public console::Display {
 public:
  console::Position takeOver() override { return {1, 1}; }
  void present(const console::TextScreen& /*screen*/) override {}
  void giveBack(const console::TextScreen& /*screen*/) override {}
};

// A standard input that has already ended.
class EndedInput final : public console::ByteInput {
 public:
  Result read(std::uint8_t& /*byte*/) override { return Result::End; }
  [[nodiscard]] console::MessageCode failure() const override { return console::message::none; }
};

// A standard output that takes everything and keeps nothing.
class DiscardingOutput final : public console::ByteOutput {
 public:
  Written writePieces(std::span<const std::string_view> pieces) override {
    Written written;
    for (const std::string_view piece : pieces) written.bytes += piece.size();
    return written;
  }
};

}  // namespace veldran::platform
