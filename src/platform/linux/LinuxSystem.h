#pragma once
// The operating-system services of the console, on Linux.

#include <functional>

#include "console/Devices.h"

namespace veldran::platform {

class LinuxSystem final : public console::SystemServices {
 public:
  LinuxSystem(bool inputIsConsole, bool outputIsConsole)
      : inputIsConsole_(inputIsConsole), outputIsConsole_(outputIsConsole) {}

  // The services of the system this layer stands in for, at a version the console accepts.
  [[nodiscard]] console::SystemVersion version() const override { return {5, 0}; }
  [[nodiscard]] bool standardInputIsConsole() const override { return inputIsConsole_; }
  [[nodiscard]] bool standardOutputIsConsole() const override { return outputIsConsole_; }
  void pauseBeforePrompt() override;
  // Runs the registered clean-up (threads of the platform) and ends the process.
  [[noreturn]] void exitProcess(int status) override;

  void beforeExit(std::function<void()> cleanUp) { beforeExit_ = std::move(cleanUp); }

 private:
  bool inputIsConsole_;
  bool outputIsConsole_;
  std::function<void()> beforeExit_;
};

}  // namespace veldran::platform
