#pragma once
// The controlling terminal as the console's display and keyboard. It is taken over without
// clearing it and without waiting on replies to its questions, which are taken as they come, shows
// the console's video memory through the screen encoder, decodes key presses, and is given back
// exactly as it was found on every ending, stop and signal.

#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/Devices.h"
#include "platform/common/KeyDecoder.h"
#include "platform/common/ScreenEncoder.h"
#include "platform/linux/EventSource.h"
#include "platform/linux/HostClock.h"
#include "platform/linux/SignalSources.h"
#include "platform/linux/TerminalCapabilities.h"

namespace veldran::platform {

// The keyboard side is one of the event loop's sources: the loop polls its descriptor among its
// others and takes its keys, decoded, in one call. How bytes become keys, and the bytes held
// back meanwhile, stay inside it.
class Terminal final : public console::Display, public EventSource, public SignalledTerminal {
 public:
  // The controlling terminal, when the program runs in its foreground; otherwise nothing, and
  // the terminal is left untouched. Started in the background while its standard streams use
  // the terminal (streamsUseIt), the program first waits, stopped, to be brought to the
  // foreground. Its capabilities are learnt only once it is ours. A terminal that cannot be
  // opened for want of resources ends the start with a line on standard error.
  static std::unique_ptr<Terminal> openIfForeground(bool streamsUseIt, const HostClock& clock);
  // The wait for the last reply is measured on clock.
  Terminal(int fd, const TerminalCapabilities& capabilities, const HostClock& clock);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() override;

  void takeOver() override;
  void present(const console::TextScreen& screen) override;
  void giveBack(const console::TextScreen& screen) override;
  // False for a terminal that can only write lines: it is the console's keyboard, and the
  // console writes its texts to it as lines; the screen is never drawn on it.
  [[nodiscard]] bool addressesCursor() const override { return addressesCursor_; }

  // Keys the PC has no code for (characters outside code page 437) come as ordinary keys
  // without one, for the key tester, which shows every key; the quiz never gets them.
  void reportUncodedKeys() { decoder_.setReportUncodedKeys(true); }

  // The keyboard, for the event loop: the keys typed before come first, then what the
  // descriptor has, then what was held back once its escape delay is over. The wait ends with
  // any key, when the terminal hangs up (a terminal gone is never polled again) and when a
  // reply changed how the screen is shown (its colours), for a fresh look.
  [[nodiscard]] Readiness readiness(Input input) const override;
  After take(bool readable, Clock::time_point now, std::vector<console::KeyEvent>& keys,
             Found& found) override;
  void resized() override;
  void discardTypedKeys(Clock::time_point now) override;
  void suspend() override;
  void resume() override;

 private:
  // Keys that arrived before the loop looked: typed during the start, or before a stop.
  void takeEarlyKeys(Clock::time_point now, std::vector<console::KeyEvent>& events);
  // Reads what the terminal has sent and decodes it. False when the terminal hung up.
  bool readKeys(Clock::time_point now, std::vector<console::KeyEvent>& events);
  void takeReplies();
  void readUntil(const std::function<bool()>& done, Clock::time_point until);
  void awaitOwedReplies();
  void awaitFence();
  void enterProgramModes();
  enum class UnreadKeys { Discard, Keep };
  void leaveProgramModes(console::Position cursor, UnreadKeys unread = UnreadKeys::Discard);
  void keepUnreadKeys();
  void armRestore();
  void readSize();
  void writeAll(std::string_view bytes);

  int fd_;
  const HostClock& clock_;
  termios original_{};
  bool taken_ = false;
  bool suspended_ = false;
  bool kittyKeyboard_ = false;
  bool outputBroken_ = false;
  bool hungUp_ = false;
  bool addressesCursor_ = true;
  // Palette colours that a reply may still raise to the exact ones.
  bool mayTakeDirectColor_ = false;
  bool freshLookWanted_ = false;
  // The terminal is being given back: its keyboard mode stays as it is.
  bool leaving_ = false;
  // Since the pop, the terminal has answered the question asked after it.
  bool fenceAnswered_ = false;
  console::Position lastCursor_{};
  ScreenEncoder encoder_;
  std::string frame_;
  KeyDecoder decoder_;
  // Typed during the start, or before a stop: decoded at the loop's next look.
  std::string earlyKeys_;
  // Decoded while an ending or a stop waited for the last reply.
  std::vector<console::KeyEvent> earlyEvents_;
};

}  // namespace veldran::platform
