#pragma once
// The console's keyboard side: the key poll, the step check with its requests and the pause,
// the key watcher and the type-ahead queue, and every wait of the console, all through the
// host's event wait. The endings it leads to (a break, input that ran out, a failure, an end
// the host asks for) are the program side's.

#include <chrono>
#include <optional>
#include <vector>

#include "console/Devices.h"
#include "console/KeyEvent.h"
#include "console/KeyQueue.h"
#include "console/KeyText.h"
#include "console/KeyWatcher.h"
#include "console/MessageCode.h"

namespace veldran::console {

class ScreenWriter;
struct OutputFailure;

// The endings the keyboard side leads to, as the program side carries them out.
class ProgramEndings {
 public:
  virtual ~ProgramEndings() = default;
  // A break taken by the step check: "*Break*" and the error ending.
  [[noreturn]] virtual void endWithBreak() = 0;
  // Redirected input ran out, or the keyboard went with nothing left to take.
  [[noreturn]] virtual void endProgram() = 0;
  [[noreturn]] virtual void raiseFatal(MessageCode code) = 0;
  // A failure of the output, reported at the operation it belongs to.
  [[noreturn]] virtual void raiseFatal(const OutputFailure& failure) = 0;
  [[noreturn]] virtual void endAsHostAsked() = 0;
  // A wait of the host failed for good.
  [[noreturn]] virtual void endWithSystemFailure(const SystemFailure& failure) = 0;
};

// What a poll gives for a key taken from the queue: its character, its extended code when
// that is one a poll hands out, or nothing (a dropped key). Not for break markers, which a
// poll skips.
KeyText polledText(QueuedKey key);

class KeyboardPolling {
 public:
  KeyboardPolling(EventWait& events, ByteInput& standardInput, HostNotices& notices,
                  ScreenWriter& writer, ProgramEndings& endings)
      : events_(events),
        standardInput_(standardInput),
        notices_(notices),
        writer_(writer),
        endings_(endings) {}

  // Start-up: whether the polls read the console's keys or redirected standard input.
  void start(bool inputIsConsole) { inputIsConsole_ = inputIsConsole; }

  void StepCheck();
  KeyText KeyPoll();
  void awaitInput();
  // Takes what the host has seen meanwhile, without waiting: once a frame while drawing.
  void lookAtEvents() { takeEvents(now()); }
  // Shows the screen and takes what the host has seen when a frame's time has passed: the
  // console's look at the host while it works without a wait (drawing, reading ready input).
  void lookOnceAFrame();
  // The host's time, on which the console's deadlines are set.
  [[nodiscard]] EventWait::Clock::time_point now() const { return events_.now(); }

  // The closing prompt: the pause, whose keys are discarded with the others, then the key
  // that answers it.
  void pauseAndDiscardKeys(std::chrono::milliseconds pause);
  void waitForAnyKey();

 private:
  KeyText pollStandardInput();
  void beforeWait();
  void takeRequests(bool& breakNoted);
  void setPaused(bool paused);
  EventWait::Found takeEvents(EventWait::Deadline deadline,
                              EventWait::Input input = EventWait::Input::KeysOnly);

  EventWait& events_;
  ByteInput& standardInput_;
  HostNotices& notices_;
  ScreenWriter& writer_;
  ProgramEndings& endings_;

  KeyQueue queue_;
  KeyWatcher watcher_{queue_};
  // What the last look at the host's events brought, kept so that a look allocates nothing.
  std::vector<KeyEvent> arrived_;
  bool keyboardGone_ = false;
  bool inputIsConsole_ = true;
  unsigned bytesSinceFrameCheck_ = 0;
};

}  // namespace veldran::console
