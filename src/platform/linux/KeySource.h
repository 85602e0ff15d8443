#pragma once
// The keyboard as the event loop waits on it. The loop asks it one question (its descriptor,
// whether it holds keys already, and until when it holds back bytes for the rest of a
// sequence) and takes its keys in one call; how bytes become keys, and the bytes held back
// meanwhile, stay inside it.

#include <chrono>
#include <optional>
#include <vector>

#include "console/KeyEvent.h"

namespace veldran::platform {

class KeySource {
 public:
  using Clock = std::chrono::steady_clock;
  struct Readiness {
    int fd = -1;
    // Keys are there to take without a wait (typed during the start, or before a stop).
    bool holdsKeys = false;
    // When what it holds back counts as complete as it stands: the escape delay after the
    // last byte. None while nothing is held back, or when it waits for the rest however long.
    std::optional<Clock::time_point> heldUntil;
  };
  struct Taken {
    bool gone = false;       // the keyboard went for good: the terminal hung up
    bool freshLook = false;  // what came in changed how the screen is shown
  };

  virtual ~KeySource() = default;
  [[nodiscard]] virtual Readiness readiness() const = 0;
  // Appends every key there is at `now`: the keys it holds, what its descriptor has when the
  // loop found it readable, and what it held back once that is complete.
  virtual Taken takeKeys(bool readable, Clock::time_point now,
                         std::vector<console::KeyEvent>& keys) = 0;

  // What the signals ask of the terminal behind it: read its size again after a resize, give
  // it back for a stop (keeping the keys typed before it), and take it again after it.
  virtual void resized() = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

}  // namespace veldran::platform
