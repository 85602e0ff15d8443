#pragma once
// Devices that are not there: the display where no terminal was taken (none, or the program
// runs in the background), which shows nothing; for a host whose console is always its own
// (the web page), a standard input that has ended and a standard output that keeps nothing;
// and the notices of a host that shows nothing beside the screen.

#include "console/Devices.h"
#include "console/TextScreen.h"

namespace veldran::platform {

class HeadlessDisplay final : public console::Display {
 public:
  void takeOver() override {}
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

// A host that shows nothing beside the screen, so has nothing to do with what the console
// tells it.
class SilentNotices final : public console::HostNotices {
 public:
  void paused() override {}
  void resumed() override {}
  void ended() override {}
};

}  // namespace veldran::platform
