#pragma once
// The console's event wait on Linux: one poll over the terminal (when one was taken), standard
// input (when the console reads it redirected), and the signals (a signalfd for interrupt,
// resize and continue; the pipe of the handlers for the signals that end or stop the program).

#include <vector>

#include "console/Devices.h"
#include "platform/linux/KeySource.h"

namespace veldran::platform {

class EventLoop final : public console::EventWait {
 public:
  // keyboard is the console's (the terminal's), or nullptr where no terminal was taken: no
  // keyboard work is done then at all.
  explicit EventLoop(KeySource* keyboard, int inputFd = 0)
      : keyboard_(keyboard), inputFd_(inputFd) {}

  Found wait(Deadline deadline, Input input, std::vector<console::KeyEvent>& keys) override;
  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }

 private:
  enum class Look : bool { GoOn, ReturnNow };
  Look lookAtSignals(std::vector<console::KeyEvent>& keys, Found& found);
  void stopInOrder();
  [[nodiscard]] bool keyboardThere() const { return keyboard_ != nullptr && !keyboardGone_; }

  KeySource* keyboard_;
  int inputFd_;
  bool keyboardGone_ = false;
  // When the terminal's new size is read and shown, and when one last was.
  Deadline resizeDue_;
  Deadline lastResizeShown_;
};

}  // namespace veldran::platform
