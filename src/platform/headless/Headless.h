#pragma once
// The console without a terminal: a display that shows nothing, a host where nothing happens,
// and a printer that is not there. Used by the tools and the benchmarks, which hand keys to
// the console themselves.

#include "console/Devices.h"
#include "console/TextScreen.h"

namespace veldran::platform {

class HeadlessDisplay final : public console::Display {
 public:
  console::Position takeOver() override { return {1, 1}; }
  void present(const console::TextScreen& /*screen*/) override {}
  void giveBack(const console::TextScreen& /*screen*/) override {}
};

// A host where nothing happens by itself: a wait with a deadline passes it at once, and one
// without returns having found nothing. For the tools and benchmarks that play the console
// themselves, handing it keys between its waits.
class NoEvents final : public console::EventWait {
 public:
  Found wait(Deadline deadline, Input /*input*/,
             std::vector<console::KeyEvent>& /*keys*/) override {
    return {.deadlinePassed = deadline.has_value()};
  }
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
  console::MessageCode write(std::string_view /*bytes*/) override { return console::message::none; }
};

// No printer is attached: switching the echo on finds none.
class NoPrinter final : public console::Printer {
 public:
  console::MessageCode begin() override { return console::message::deviceUnavailable; }
  console::MessageCode write(std::string_view /*bytes*/) override {
    return console::message::deviceUnavailable;
  }
  console::MessageCode end() override { return console::message::none; }
};

}  // namespace veldran::platform
