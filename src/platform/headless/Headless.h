#pragma once
// The console without a terminal: a display that shows nothing, a keyboard nobody types on
// and a printer that is not there. Used when there is no terminal to take (no controlling
// terminal, or the program runs in the background), and by tests.

#include <condition_variable>
#include <mutex>

#include "console/Devices.h"
#include "console/TextScreen.h"

namespace veldran::platform {

class HeadlessDisplay final : public console::Display {
 public:
  console::Position takeOver() override { return {1, 1}; }
  void present(const console::TextScreen& /*screen*/) override {}
  void giveBack(const console::TextScreen& /*screen*/) override {}
};

class IdleKeyboard final : public console::KeySource {
 public:
  bool waitForKeys(std::vector<console::KeyEvent>& events) override;
  void stop() override;

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
};

// A standard input that has already ended.
class EndedInput final : public console::ByteInput {
 public:
  Result read(std::uint8_t& /*byte*/) override { return Result::End; }
  [[nodiscard]] console::MessageCode failure() const override { return console::message::none; }
  [[nodiscard]] bool mustWait() const override { return false; }
  void interrupt() override {}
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
