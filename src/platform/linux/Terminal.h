#pragma once
// The controlling terminal as the console's display and keyboard. It is taken over without
// clearing it and without waiting on replies that may never come, shows the console's video
// memory through the screen encoder, decodes key presses, and is given back exactly as it was
// found on every ending, stop and signal.

#include <termios.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/Devices.h"
#include "platform/common/KeyDecoder.h"
#include "platform/common/ScreenEncoder.h"
#include "platform/linux/TerminalCapabilities.h"

namespace veldran::platform {

class Terminal final : public console::Display, public console::KeySource {
 public:
  // The controlling terminal, when the program runs in its foreground; otherwise nothing, and
  // the terminal is left untouched. Its capabilities are learnt only once it is ours.
  static std::unique_ptr<Terminal> openIfForeground();
  Terminal(int fd, const TerminalCapabilities& capabilities);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() override;

  console::Position takeOver() override;
  void present(const console::TextScreen& screen) override;
  void giveBack(const console::TextScreen& screen) override;
  // False for a terminal that can only write lines: it is the console's keyboard, and the
  // console writes its texts to it as lines; the screen is never drawn on it.
  [[nodiscard]] bool addressesCursor() const override { return addressesCursor_; }

  bool waitForKeys(std::vector<console::KeyEvent>& events) override;
  void stop() override;

  // From the signal watcher's thread.
  void resized();
  void suspend();
  void resume();
  void giveBackForSignal();

  [[nodiscard]] bool kittyKeyboard() const { return kittyKeyboard_; }

 private:
  struct StartReplies;
  StartReplies queryTerminal();
  void enterProgramModes();
  enum class UnreadKeys { Discard, Keep };
  void leaveProgramModes(console::Position cursor, UnreadKeys unread = UnreadKeys::Discard);
  void keepUnreadKeys();
  std::string takeKeptKeys();
  void readSize();
  void writeAll(std::string_view bytes);
  bool lockForSignal();

  int fd_;
  int stopFd_ = -1;
  int wakeFd_ = -1;  // the keyboard thread looks at the keys kept over a stop
  termios original_{};
  bool taken_ = false;
  bool suspended_ = false;
  bool kittyKeyboard_ = false;
  bool outputBroken_ = false;
  bool addressesCursor_ = true;
  console::Position lastCursor_{};
  std::timed_mutex outputMutex_;
  ScreenEncoder encoder_;
  std::string frame_;
  KeyDecoder decoder_;
  std::string typedDuringStart_;
  std::mutex keptKeysMutex_;
  std::string keptKeys_;  // typed before a stop, taken in after it
};

}  // namespace veldran::platform
