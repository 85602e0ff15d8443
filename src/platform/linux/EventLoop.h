#pragma once
// The console's event wait on Linux: one poll over the descriptors of its sources (the
// terminal, the signals, redirected standard input), which it knows only by what they answer.

#include <cstddef>
#include <initializer_list>
#include <vector>

#include <poll.h>

#include "console/Devices.h"
#include "platform/linux/EventSource.h"
#include "platform/linux/HostClock.h"

namespace veldran::platform {

class EventLoop final : public console::EventWait {
 public:
  // The sources in the order they hand their events over: one that ends the wait at once
  // leaves those after it for the next wait.
  EventLoop(const HostClock& clock, std::initializer_list<EventSource*> sources);

  Found wait(Deadline deadline, Input input, std::vector<console::KeyEvent>& keys) override;
  [[nodiscard]] Clock::time_point now() const override { return clock_.now(); }
  void discardTypedKeys() override;

 private:
  using After = EventSource::After;
  // Fills the poll's descriptors from the sources' readiness; returns the poll's timeout.
  int preparePoll(Deadline deadline, Input input);
  After takeEvents(bool polled, std::vector<console::KeyEvent>& keys, Found& found);

  const HostClock& clock_;
  std::vector<EventSource*> sources_;
  std::vector<pollfd> fds_;
  // Where each source's descriptor stands in fds_, or past its end when it has none: only
  // descriptors there are polled, so that a lowered descriptor limit fails no wait it allows.
  std::vector<std::size_t> slots_;
};

}  // namespace veldran::platform
