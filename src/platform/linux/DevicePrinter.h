#pragma once
// A printer attached directly, named by the path of its device (PRINTER=/dev/usb/lp0): the
// echo is written straight to it, each character as it comes, the way a PC hands characters
// to its printer port.

#include <chrono>
#include <string>
#include <string_view>

#include "console/Devices.h"
#include "platform/linux/HostClock.h"

namespace veldran::platform {

class DevicePrinter final : public console::Printer {
 public:
  // deadline: how long the device may take to accept the next character, on clock.
  DevicePrinter(std::string path, const HostClock& clock,
                std::chrono::milliseconds deadline = std::chrono::milliseconds(2000));
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;
  ~DevicePrinter() override;

  console::MessageCode begin() override;
  console::MessageCode write(std::string_view bytes) override;
  console::MessageCode end() override;

 private:
  std::string path_;
  const HostClock& clock_;
  std::chrono::milliseconds deadline_;
  int fd_ = -1;
};

// The failure that a device's error number stands for.
console::MessageCode deviceFailure(int error);

}  // namespace veldran::platform
