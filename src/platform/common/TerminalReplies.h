#pragma once
// The terminal's replies to the program's questions, read from among the keys: they come
// whenever the terminal sends them, and no reply is ever a key.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldran::platform {

// What the terminal has answered.
struct TerminalReplies {
  bool keyboardProtocol = false;  // CSI ? flags u: the terminal speaks the kitty protocol
  // Its report of the colours in force (DCS 1 $ r ... m ST) holds the 24-bit colour it was
  // given just before, 1, 2, 3 as the background: it keeps exact colours.
  bool directColor = false;
  bool deviceAttributes = false;  // CSI ? ... c: every question asked before has its answer
};

// Learns the replies from what the key decoder finds is none of its keys: control sequences
// that open with a private marker, and terminal strings (OSC, DCS, SOS, PM, APC), which it
// swallows whole, however the reads split them.
class ReplyReader {
 public:
  // No terminal string is longer; past this many bytes one that has not ended is taken to
  // have lost its end, and what follows is typing again.
  static constexpr std::size_t longestString = 65536;

  // A whole control sequence, from its ESC to its final byte, with a private marker first.
  void readSequence(std::string_view sequence);

  // A terminal string was opened: by a C1 byte (whose own terminator ends it too) or by ESC;
  // a DCS string may be a status report.
  void openString(bool eightBit, bool statusString);
  [[nodiscard]] bool inString() const { return inString_; }
  // Drops the string's bytes of `held` from `at` up to and with its end, and returns where
  // they stop. An ESC at the very end of `held` waits for the byte after it unless `atEnd`.
  std::size_t skipString(std::string_view held, std::size_t at, bool atEnd);
  // The rest of the string did not come in time: it ends with whatever it held.
  void endString() { inString_ = false; }

  // The replies that came since the last call, and no longer.
  TerminalReplies take();

 private:
  void stringEnded();
  void keepStatusByte(std::uint8_t byte);

  TerminalReplies replies_;
  bool inString_ = false;
  bool eightBitString_ = false;  // opened by a C1 byte, so the C1 terminator ends it too
  std::size_t stringLength_ = 0;
  bool statusString_ = false;  // the string is a DCS, which may be a status report
  std::string statusText_;     // its first bytes, to read the report from at its end
};

}  // namespace veldran::platform
