#pragma once
// The Linux host's one clock: the console's time (EventWait::now), the deadlines of the loop's
// waits, the terminal's wait for its last reply, the printers' limits. Tests drive a fake of it
// (the printers, which wait in real time, get the real one). What must act even while the
// program is stuck (the deadline of a signal's giving back, the print cut-off) runs on kernel
// timers instead, which no fake drives: the cut-off counts what the host's clock leaves.

#include <chrono>

#include "console/Devices.h"

namespace veldran::platform {

class HostClock {
 public:
  using Clock = console::EventWait::Clock;
  virtual ~HostClock() = default;
  [[nodiscard]] virtual Clock::time_point now() const = 0;
};

// The system's monotonic clock, which the host's waits are measured on.
class SystemClock final : public HostClock {
 public:
  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }
};

}  // namespace veldran::platform
