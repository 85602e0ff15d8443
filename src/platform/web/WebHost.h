#pragma once
// The console's devices in a web page: the display is the page's own text mode, which receives
// the screen's cells and draws them, the events are the page's key events and pastes,
// the printer is the page's printout panel, the notices go to the page's controls, and the
// system is the page itself, whose console is always its own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/Devices.h"
#include "console/TextScreen.h"
#include "platform/web/BrowserKeys.h"

namespace veldran::platform {

class WebDisplay final : public console::Display {
 public:
  void takeOver() override;
  void present(const console::TextScreen& screen) override;
  void giveBack(const console::TextScreen& screen) override;

 private:
  void show(const console::TextScreen& screen, bool cursorShown);

  int border_ = -1;
};

class WebPrinter final : public console::Printer {
 public:
  console::MessageCode begin() override;
  console::MessageCode write(std::string_view bytes) override;
  console::MessageCode end() override;

 private:
  std::string text_;
};

// The page's events: the key events of the page's grid, which BrowserKeyboard turns into the
// PC's keys, and the characters of a paste. A wait gives the browser its thread back until the
// page has input or the deadline has passed; a wait whose deadline has passed takes what is
// queued and never yields. A wait takes a bounded number of keys: the rest of a long paste or
// a flood waits in the page's queue for the next, so the module's memory stays bounded.
class WebEvents final : public console::EventWait {
 public:
  Found wait(Deadline deadline, Input input, std::vector<console::KeyEvent>& keys) override;
  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }

 private:
  // Takes what the page has queued, up to the bound; false when there was nothing.
  bool takeQueued(std::vector<console::KeyEvent>& keys);

  BrowserKeyboard keyboard_;
  std::array<std::uint8_t, 256> keyBuffer_{};
  std::array<char32_t, 1024> textBuffer_{};
};

// What the console tells its host goes to the page, which shows it on its controls.
class WebNotices final : public console::HostNotices {
 public:
  void paused() override;
  void resumed() override;
  void ended() override;
};

class WebSystem final : public console::SystemServices {
 public:
  [[nodiscard]] console::SystemVersion version() const override;
  [[nodiscard]] bool standardInputIsConsole() const override { return true; }
  [[nodiscard]] bool standardOutputIsConsole() const override { return true; }
  // The page's waits do not fail; were one to, the line goes to the browser's console.
  void reportSystemFailure(const console::SystemFailure& failure) override;
  // The printout panel takes every echo; were one lost, the line goes to the browser's console.
  void reportUnfinishedPrintout(std::string_view reason) override;
  [[noreturn]] void exitProcess(int status) override;
};

}  // namespace veldran::platform
