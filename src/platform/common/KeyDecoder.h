#pragma once
// Turns the bytes a terminal sends for key presses into PC key events.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/KeyEvent.h"
#include "platform/common/TerminalReplies.h"

namespace veldran::platform {

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // How long the start of a sequence waits for its next byte before it is taken as it stands
  // (a lone ESC as the Escape key, ESC and a letter as Alt with the letter), unless the user
  // sets another: long enough for a sequence split by a slow link.
  static constexpr std::chrono::milliseconds defaultEscapeDelay{100};

  // Decodes bytes as they arrive from the terminal, appending one event per key. A sequence
  // split across calls is held back until the rest arrives or the escape delay, counted from
  // `arrival`, runs out. The terminal's replies among them are taken out (takeReplies).
  void feed(std::string_view bytes, Clock::time_point arrival,
            std::vector<console::KeyEvent>& events);
  // The same for a caller without a clock (tests, tools): what it leaves held waits until
  // flushPending, however long that takes.
  void feed(std::string_view bytes, std::vector<console::KeyEvent>& events);

  // Whether bytes are held back for the rest of a sequence (a lone ESC, a partial one), or a
  // terminal string is being swallowed.
  [[nodiscard]] bool hasPending() const;
  // When what is held is taken as it stands unless more bytes arrive first: the escape delay
  // after the last byte, in every keyboard mode; the reply limit for the start of a reply that
  // is owed. None only when nothing is held, or for bytes fed without a clock.
  [[nodiscard]] std::optional<Clock::time_point> pendingExpiry() const;
  // The host's wait ended at `now`: when the held bytes have expired, decode them as they
  // stand. Does nothing before the expiry, so a host may call it after every wake.
  void expire(Clock::time_point now, std::vector<console::KeyEvent>& events);
  // Decodes what is held as it stands, as at the expiry (a lone ESC is the Escape key).
  void flushPending(std::vector<console::KeyEvent>& events);

  // The terminal reports keys through the kitty keyboard protocol.
  void setKittyProtocol(bool enabled);
  void setEscapeDelay(std::chrono::milliseconds delay);
  // Whether a key the PC has no code for (a character outside code page 437, alone or with Ctrl
  // or Alt) comes out as an ordinary key without a code, for a tool that shows every key;
  // otherwise it gives no event at all, as for the quiz, which it must not disturb.
  void setReportUncodedKeys(bool enabled);

  // The replies that came since the last call, and no longer.
  TerminalReplies takeReplies();
  // The program asked its terminal these questions at `sent`; until their replies are in (or
  // the reply limit has passed) a reply's start that is held waits for its rest that long.
  void askedReplies(const TerminalQuestions& questions, Clock::time_point sent);
  // Until when replies are still owed.
  [[nodiscard]] std::optional<Clock::time_point> repliesOwedUntil() const {
    return replies_.owedUntil();
  }

  // The keys typed so far are discarded (the closing prompt's discard): what is held as the
  // start of a key gives nothing, with its rest when that comes, nor does a chord whose key
  // has not come yet.
  void discardHeld();

 private:
  void takeLateStart(std::string_view bytes, Clock::time_point arrival,
                     std::vector<console::KeyEvent>& events);
  void decodeHeld(bool atEnd, std::vector<console::KeyEvent>& events);
  std::size_t decodeRange(std::string_view held, std::size_t at, std::size_t end, bool atEnd,
                          std::vector<console::KeyEvent>& events, bool& stopped);

  std::string held_;    // bytes not yet decoded: the start of a sequence
  bool kitty_ = false;  // kitty escape codes: a bare ESC never means Alt
  // Ctrl+^ seen: the next key completes the chord (Break, Pause, printer echo), however long
  // it takes to come, so it is not counted as held bytes.
  bool chordPrefix_ = false;
  bool reportUncoded_ = false;     // a key without a PC code gives an event without one
  bool skipping_ = false;          // inside a sequence too long to hold: drop it to its end
  std::size_t discardedUpTo_ = 0;  // the held bytes a key must not start in: typed before a discard
  bool chordDiscarded_ = false;    // the chord's prefix came before a discard
  ReplyReader replies_;
  std::chrono::milliseconds escapeDelay_ = defaultEscapeDelay;
  std::optional<Clock::time_point> lastArrival_;
  std::optional<Clock::time_point> heldSince_;  // when the first of the held bytes came
  // Where, in the bytes the last decoding began with, what it left held began; none for a
  // string or an over-long sequence that went on from before.
  std::optional<std::size_t> pendingFrom_;
};

// The escape delay a user asks for in ESCDELAY: whole milliseconds, as curses programs read
// it. Unset, empty or not a number of milliseconds: the default.
std::chrono::milliseconds escapeDelayFromSetting(const char* setting);

}  // namespace veldran::platform
