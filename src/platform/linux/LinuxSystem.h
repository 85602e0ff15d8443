#pragma once
// The operating-system services of the console, on Linux.

#include <functional>
#include <string_view>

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
  void reportSystemFailure(const console::SystemFailure& failure) override;
  void reportUnfinishedPrintout(std::string_view reason) override;
  // Runs the registered clean-up and ends the process.
  [[noreturn]] void exitProcess(int status) override;

  void beforeExit(std::function<void()> cleanUp) { beforeExit_ = std::move(cleanUp); }

 private:
  bool inputIsConsole_;
  bool outputIsConsole_;
  std::function<void()> beforeExit_;
};

// Whether a failure means the system lacks the resources for it (descriptors, memory, kernel
// objects) rather than that the thing asked for is not there.
[[nodiscard]] bool lacksResources(int error);

// What the program cannot go on without failed: one line on standard error naming it and the
// system's reason.
void writeSystemError(std::string_view what, int error);
// The same line, then a non-zero status: for a start that cannot go on, before the console
// exists. The terminal must be as it was found.
[[noreturn]] void endWithSystemError(std::string_view what, int error);

}  // namespace veldran::platform
