#pragma once
// The terminal's replies to the program's questions, read from among the keys: they come
// whenever the terminal sends them, and no reply is ever a key.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// The questions the program asked, whose replies it then awaits.
struct TerminalQuestions {
  bool keyboardProtocol = false;  // CSI ? u
  bool colorReport = false;       // DCS $ q m ST, the colours in force
  bool deviceAttributes = false;  // CSI c, whose reply comes last from every terminal
};

// Learns the replies from what the key decoder finds is none of its keys: control sequences
// that open with a private marker, and terminal strings (OSC, DCS, SOS, PM, APC), which it
// swallows whole, however the reads split them. It also keeps which replies are owed.
class ReplyReader {
 public:
  using Clock = std::chrono::steady_clock;
  // No terminal string is longer; past this many bytes one that has not ended is taken to
  // have lost its end, and what follows is typing again.
  static constexpr std::size_t longestString = 65536;
  // How long a terminal may take to answer the program's questions: a link's round trip,
  // however slow the link.
  static constexpr std::chrono::milliseconds replyLimit{1000};

  // The questions went out at `sent`. Their replies are owed from then until the device
  // attributes' reply has come, which comes last, or for the reply limit.
  void asked(const TerminalQuestions& questions, Clock::time_point sent);
  // Until when replies are still owed: nothing once they all came or none were asked.
  [[nodiscard]] std::optional<Clock::time_point> owedUntil() const { return owedUntil_; }
  [[nodiscard]] bool owedAt(Clock::time_point time) const;
  // Whether bytes held as the start of a sequence or a string, the first of them come at
  // `since`, may be a reply that was owed then: a CSI with the private marker ? or its start
  // (a lone ESC too), or a DCS while the report of the colours is asked for. Such a start
  // waits for its rest up to the reply limit after its last byte.
  [[nodiscard]] bool mayBeOwedReply(std::string_view held, Clock::time_point since) const;

  // A whole control sequence, from its ESC to its final byte, with a private marker first.
  void readSequence(std::string_view sequence);

  // A terminal string was opened: by a C1 byte (whose own terminator ends it too) or by ESC;
  // a DCS string may be a status report.
  void openString(bool eightBit, bool statusString);
  [[nodiscard]] bool inString() const { return inString_; }
  // Drops the string's bytes of `held` from `at` up to and with its end, and returns where
  // they stop. An ESC at the very end of `held` waits for the byte after it; when that does not
  // come (`atEnd`), the string ends before the ESC, which is the Escape key.
  std::size_t skipString(std::string_view held, std::size_t at, bool atEnd);
  // The rest of the string did not come in time: it ends with whatever it held.
  void endString() { inString_ = false; }

  // The replies that came since the last call, and no longer.
  TerminalReplies take();

 private:
  void stringEnded();
  [[nodiscard]] bool mayHoldNext(std::uint8_t byte) const;
  void keepStatusByte(std::uint8_t byte);

  TerminalReplies replies_;
  TerminalQuestions questions_;
  std::optional<Clock::time_point> owedUntil_;
  bool inString_ = false;
  bool eightBitString_ = false;  // opened by a C1 byte, so the C1 terminator ends it too
  std::size_t stringLength_ = 0;
  bool statusString_ = false;  // the string is a DCS, which may be a status report
  std::string statusText_;     // its first bytes, to read the report from at its end
};

}  // namespace veldran::platform
