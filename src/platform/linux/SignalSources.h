#pragma once
// The signals as the event loop waits on them, in two sources: the requests to end or stop,
// which the handlers note and announce through their pipe, and the signals the signalfd
// delivers (interrupt, resize, continue). Both act on the terminal, when one was taken.

#include <chrono>
#include <optional>
#include <vector>

#include "platform/linux/EventSource.h"

namespace veldran::platform {

// What the signals ask of the terminal: read its size again after a resize, give it back for a
// stop (keeping the keys typed before it), and take it again after it.
class SignalledTerminal {
 public:
  virtual ~SignalledTerminal() = default;
  virtual void resized() = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

// An ending asked for ends the wait at once; a stop is carried out here.
class EndingRequests final : public EventSource {
 public:
  // `terminal` is nullptr where none was taken.
  explicit EndingRequests(SignalledTerminal* terminal) : terminal_(terminal) {}
  [[nodiscard]] Readiness readiness(Input input) const override;
  After take(bool readable, Clock::time_point now, std::vector<console::KeyEvent>& keys,
             Found& found) override;

 private:
  void stopInOrder();

  SignalledTerminal* terminal_;
};

// An interrupt is the break key; a continue wants a fresh look at once. A storm of resizes (a
// window dragged by its corner) is shown at most once a frame, in the size it has by then: the
// first at once, the next at the end of the frame of the one shown before.
class LoopSignals final : public EventSource {
 public:
  static constexpr std::chrono::microseconds resizeFrame{16'667};  // a 60 Hz display's

  // `terminal` is nullptr where none was taken: no size is read then.
  explicit LoopSignals(SignalledTerminal* terminal) : terminal_(terminal) {}
  [[nodiscard]] Readiness readiness(Input input) const override;
  After take(bool readable, Clock::time_point now, std::vector<console::KeyEvent>& keys,
             Found& found) override;

 private:
  SignalledTerminal* terminal_;
  // When the terminal's new size is read and shown, and when one last was.
  std::optional<Clock::time_point> resizeDue_;
  std::optional<Clock::time_point> lastResizeShown_;
};

// Both, for a loop over the terminal (or none).
struct SignalSources {
  explicit SignalSources(SignalledTerminal* terminal) : endings(terminal), signals(terminal) {}
  EndingRequests endings;
  LoopSignals signals;
};

}  // namespace veldran::platform
