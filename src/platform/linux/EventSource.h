#pragma once
// What the Linux event loop waits on: the terminal, the signals, redirected standard input.
// Each source answers one question before the poll (its descriptor, whether it holds events
// already, until when it holds some back) and hands what it has over in one call after it;
// what it stands for, and what it holds meanwhile, stay inside it.

#include <cstdint>
#include <optional>
#include <vector>

#include "console/Devices.h"
#include "console/KeyEvent.h"

namespace veldran::platform {

class EventSource {
 public:
  using Clock = console::EventWait::Clock;
  using Input = console::EventWait::Input;
  using Found = console::EventWait::Found;

  struct Readiness {
    int fd = -1;  // the descriptor to poll; -1 while there is none to wait on
    // Events are there to take without a wait (keys typed during the start, or before a stop).
    bool holdsEvents = false;
    // When what it holds back is due as it stands (the escape delay after a sequence's last
    // byte, the end of a resize's frame). None while it holds nothing back.
    std::optional<Clock::time_point> heldUntil;
  };

  // What the wait does after a source has handed its events over: goes on waiting; returns
  // once the sources after this one have handed theirs over too; or returns at once.
  enum class After : std::uint8_t { GoOn, EndTheWait, EndTheWaitAtOnce };

  virtual ~EventSource() = default;
  // `input` is what the wait is for: whether redirected standard input is being read.
  [[nodiscard]] virtual Readiness readiness(Input input) const = 0;
  // Appends the keys there are at `now`, and notes in `found` what else there is: what the
  // descriptor has when the poll found it readable, what it holds, what it held back once that
  // is due. `readable` is false when the poll failed: what the source has without it still
  // counts (an ending asked for is taken even when no wait can go on).
  virtual After take(bool readable, Clock::time_point now, std::vector<console::KeyEvent>& keys,
                     Found& found) = 0;
  // Every key typed so far is discarded (the closing prompt's discard), those the source holds
  // back for the rest of a sequence too, with that rest when it comes. A source of no keys has
  // nothing to do.
  virtual void discardTypedKeys(Clock::time_point /*now*/) {}
};

// The keyboard where no terminal was taken: none is there, and no key will come.
class NoKeyboard final : public EventSource {
 public:
  [[nodiscard]] Readiness readiness(Input /*input*/) const override { return {}; }
  After take(bool /*readable*/, Clock::time_point /*now*/, std::vector<console::KeyEvent>& /*keys*/,
             Found& found) override {
    found.keyboardGone = true;
    return After::GoOn;
  }
};

}  // namespace veldran::platform
