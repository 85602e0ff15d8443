#pragma once
// Turns the bytes a terminal sends for key presses into PC key events.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/KeyEvent.h"

namespace veldran::platform {

// What the terminal has answered to the program's questions. Replies come among the keys,
// whenever the terminal sends them, and are taken out of them: no reply is ever a key.
struct TerminalReplies {
  bool keyboardProtocol = false;  // CSI ? flags u: the terminal speaks the kitty protocol
  // Its report of the colours in force (DCS 1 $ r ... m ST) holds the 24-bit colour it was
  // given just before, 1, 2, 3 as the background: it keeps exact colours.
  bool directColor = false;
  bool deviceAttributes = false;  // CSI ? ... c: every question asked before has its answer
};

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // How long the start of a sequence waits for its next byte before it is taken as it stands
  // (a lone ESC as the Escape key, ESC and a letter as Alt with the letter), unless the user
  // sets another: long enough for a sequence split by a slow link.
  static constexpr std::chrono::milliseconds defaultEscapeDelay{100};
  // No terminal string is longer; past this many bytes one that has not ended is taken to
  // have lost its end, and what follows is typing again.
  static constexpr std::size_t longestString = 65536;

  // Decodes bytes as they arrive from the terminal, appending one event per key. A sequence
  // split across calls is held back until the rest arrives or the escape delay, counted from
  // `arrival`, runs out. Terminal strings (OSC, DCS, SOS, PM, APC) are swallowed whole.
  void feed(std::string_view bytes, Clock::time_point arrival,
            std::vector<console::KeyEvent>& events);
  // The same for a caller without a clock (tests, tools): what it leaves held waits until
  // flushPending, however long that takes.
  void feed(std::string_view bytes, std::vector<console::KeyEvent>& events);

  // Whether bytes are held back for the rest of a sequence (a lone ESC, a partial one), or a
  // terminal string is being swallowed.
  [[nodiscard]] bool hasPending() const;
  // When what is held is taken as it stands unless more bytes arrive first: the escape delay
  // after the last byte. None when nothing is held, or with the kitty keyboard protocol,
  // where every key is a whole sequence, so held bytes wait for the rest however long.
  [[nodiscard]] std::optional<Clock::time_point> pendingExpiry() const;
  // How long the host may wait for more bytes before it must call expire: none for as long
  // as it likes; whole milliseconds, rounded up so that the wait never ends too early.
  [[nodiscard]] std::optional<std::chrono::milliseconds> waitLimit(Clock::time_point now) const;
  // The host's wait ended at `now`: when the held bytes have expired, decode them as they
  // stand. Does nothing before the expiry, so a host may call it after every wake.
  void expire(Clock::time_point now, std::vector<console::KeyEvent>& events);
  // Decodes what is held as it stands, as at the expiry (a lone ESC is the Escape key).
  void flushPending(std::vector<console::KeyEvent>& events);

  // The terminal reports keys through the kitty keyboard protocol.
  void setKittyProtocol(bool enabled);
  void setEscapeDelay(std::chrono::milliseconds delay);
  // Whether the terminal may send Alt as the top bit of a byte (xterm's eight-bit input).
  // Where it cannot (and with the kitty protocol), the C1 bytes that open terminal strings
  // (0x90, 0x98, 0x9D, 0x9E, 0x9F) open them; otherwise they are Alt with a control key.
  // Off unless set: the program talks UTF-8 to its terminal, and a terminal in UTF-8 sends Alt
  // as an Escape before the key or as a character of its own, never as a lone byte of the
  // C1 range, which there can only be a control, such as the start of a string.
  void setEightBitMeta(bool enabled);
  // Whether a key the PC has no code for (a character outside code page 437, alone or with Ctrl
  // or Alt) comes out as an ordinary key without a code, for a tool that shows every key;
  // otherwise it gives no event at all, as for the quiz, which it must not disturb.
  void setReportUncodedKeys(bool enabled);

  // The replies that came since the last call, and no longer.
  TerminalReplies takeReplies();

  // Ctrl+^ was typed and the key after it decides the chord (Break, Pause, printer echo).
  // It waits for that key however long it takes, so it is not counted as pending bytes.
  [[nodiscard]] bool awaitsChordKey() const { return chordPrefix_; }

 private:
  void decodeHeld(bool atEnd, std::vector<console::KeyEvent>& events);
  std::size_t skipString(std::string_view held, std::size_t at, bool atEnd);
  void keepStatusByte(std::uint8_t byte);

  std::string held_;             // bytes not yet decoded: the start of a sequence
  bool kitty_ = false;           // kitty escape codes: a bare ESC never means Alt
  bool eightBitMeta_ = false;    // a C1 byte may be Alt with a control key
  bool chordPrefix_ = false;     // Ctrl+^ seen, the next key completes the chord
  bool reportUncoded_ = false;   // a key without a PC code gives an event without one
  bool skipping_ = false;        // inside a sequence too long to hold: drop it to its end
  bool inString_ = false;        // inside a terminal string: drop it to its end
  bool eightBitString_ = false;  // opened by a C1 byte, so the C1 terminator ends it too
  std::size_t stringLength_ = 0;
  bool statusString_ = false;  // the string is a DCS, which may be a status report
  std::string statusText_;     // its first bytes, to read the report from at its end
  TerminalReplies replies_;
  std::chrono::milliseconds escapeDelay_ = defaultEscapeDelay;
  std::optional<Clock::time_point> lastArrival_;
};

// The escape delay a user asks for in ESCDELAY: whole milliseconds, as curses programs read
// it. Unset, empty or not a number of milliseconds: the default.
std::chrono::milliseconds escapeDelayFromSetting(const char* setting);

}  // namespace veldran::platform
