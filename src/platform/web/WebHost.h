#pragma once
// The console's devices in a web page: the display is an xterm.js terminal of 80 by 25 cells
// that receives the screen encoder's true-colour frames, the events are the page's key events,
// the printer is the page's printout panel, the notices go to the page's controls, and the
// system is the page itself, whose console is always its own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/Devices.h"
#include "console/TextScreen.h"
#include "platform/common/KeyDecoder.h"
#include "platform/common/ScreenEncoder.h"

namespace veldran::platform {

class WebDisplay final : public console::Display {
 public:
  WebDisplay();
  void takeOver() override;
  void present(const console::TextScreen& screen) override;
  void giveBack(const console::TextScreen& screen) override;

 private:
  ScreenEncoder encoder_;
  std::string frame_;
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

// The page's events: what xterm.js sends for typed keys goes through the key decoder, the keys
// it cannot send come as the browser names them. A wait gives the browser its thread back
// until the page has input or the deadline has passed; a wait whose deadline has passed takes
// what is queued and never yields.
class WebEvents final : public console::EventWait {
 public:
  Found wait(Deadline deadline, Input input, std::vector<console::KeyEvent>& keys) override;
  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }

 private:
  // Takes everything the page has queued; false when there was nothing.
  bool takeQueued(std::vector<console::KeyEvent>& keys);
  void completeHeldBytes(std::vector<console::KeyEvent>& keys);

  KeyDecoder decoder_;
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
