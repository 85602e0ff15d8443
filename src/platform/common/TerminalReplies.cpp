#include "platform/common/TerminalReplies.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace veldran::platform {
namespace {

constexpr char esc = '\x1b';

// The control sequences that answer a question: CSI, a private marker, parameters, a final.
struct SequenceReply {
  char marker;
  char final;
  bool TerminalReplies::*learnt;
};

constexpr std::array sequenceReplies = {
    SequenceReply{'?', 'u', &TerminalReplies::keyboardProtocol},  // the kitty protocol's flags
    SequenceReply{'?', 'c', &TerminalReplies::deviceAttributes},
};

// The terminal's report of the colours in force, asked for just after the background was set
// to the 24-bit colour 1, 2, 3: DCS's text "1$r0;48:2::1:2:3m", the report's number, "$r",
// then the settings as a colour sequence would give them. A terminal that keeps only palette
// colours reports a palette entry instead, or that it cannot answer.
//
// The colour's sub-parameters as ITU T.416 gives them (an empty colour space), without the
// colour space, or as plain parameters.
constexpr std::array directColorSettings = {
    std::string_view("48:2::1:2:3"),
    std::string_view("48:2:1:2:3"),
    std::string_view("48;2;1;2;3"),
};

// Whether a setting stands in the settings as a whole, between their separators.
bool holdsSetting(std::string_view settings, std::string_view setting) {
  for (std::size_t at = settings.find(setting); at != std::string_view::npos;
       at = settings.find(setting, at + 1)) {
    const std::size_t end = at + setting.size();
    if ((at == 0 || settings[at - 1] == ';') && (end == settings.size() || settings[end] == ';')) {
      return true;
    }
  }
  return false;
}

bool isDirectColorReport(std::string_view text) {
  const std::size_t number = text.find_first_not_of("0123456789");
  if (number == 0 || number == std::string_view::npos || !text.substr(number).starts_with("$r") ||
      !text.ends_with('m')) {
    return false;
  }
  const std::string_view settings = text.substr(number + 2, text.size() - number - 3);
  // The web build's standard library has no std::ranges algorithms.
  return std::any_of(
      directColorSettings.begin(), directColorSettings.end(),
      [settings](std::string_view setting) { return holdsSetting(settings, setting); });
}

// What a status report holds between DCS and ST: its number, "$r", and the settings.
constexpr std::string_view statusReportBytes = "0123456789;:$rm";
constexpr std::size_t longestReport = 64;

}  // namespace

void ReplyReader::asked(const TerminalQuestions& questions, Clock::time_point sent) {
  questions_ = questions;
  owedUntil_ = sent + replyLimit;
}

bool ReplyReader::owedAt(Clock::time_point time) const {
  return owedUntil_ && time < *owedUntil_;
}

bool ReplyReader::mayBeOwedReply(std::string_view held, Clock::time_point since) const {
  constexpr std::string_view sequenceReplyStart = "\x1b[?";
  if (!owedAt(since)) return false;
  if (inString_) return statusString_ && questions_.colorReport;
  if (held.starts_with("\x1bP")) return questions_.colorReport;
  return held.starts_with(sequenceReplyStart) || sequenceReplyStart.starts_with(held);
}

void ReplyReader::readSequence(std::string_view sequence) {
  constexpr std::size_t shortest = 4;  // ESC [ marker final
  if (sequence.size() < shortest || sequence[1] != '[') return;
  for (const SequenceReply& reply : sequenceReplies) {
    if (sequence[2] == reply.marker && sequence.back() == reply.final)
      replies_.*reply.learnt = true;
  }
  if (replies_.deviceAttributes) owedUntil_.reset();
}

void ReplyReader::openString(bool eightBit, bool statusString) {
  inString_ = true;
  eightBitString_ = eightBit;
  stringLength_ = 0;
  statusString_ = statusString;
  statusText_.clear();
}

// A string ends with BEL, ST (ESC \, or the C1 byte when a C1 byte opened it), CAN or SUB,
// which cancel it, or the length cap. Any other ESC ends it too and is left to start what
// comes next: a reply cut short must not swallow the keys after it. So does, in a DCS string
// while the report of the colours was asked for, the first byte that no report holds, or one
// past the longest report: what follows is typing again.
std::size_t ReplyReader::skipString(std::string_view held, std::size_t at, bool atEnd) {
  constexpr std::uint8_t bel = 0x07;
  constexpr std::uint8_t cancel = 0x18;
  constexpr std::uint8_t substitute = 0x1A;
  constexpr std::uint8_t eightBitTerminator = 0x9C;
  while (at < held.size()) {
    const auto c = static_cast<std::uint8_t>(held[at]);
    if (c == esc) {
      // A lone ESC after the string, whose rest did not come: the string ends before it, and
      // it is the Escape key.
      if (at + 1 == held.size() && !atEnd) return at;
      inString_ = false;
      if (at + 1 == held.size()) return at;
      if (held[at + 1] != '\\') return at;
      stringEnded();
      return at + 2;
    }
    if (eightBitString_ && c == eightBitTerminator) {
      inString_ = false;
      stringEnded();
      return at + 1;
    }
    // Cancelled, or past its cap: whatever it held reports nothing.
    if (c == bel || c == cancel || c == substitute) {
      inString_ = false;
      return at + 1;
    }
    if (!mayHoldNext(c)) {
      inString_ = false;
      return at;
    }
    ++at;
    if (++stringLength_ == longestString) {
      inString_ = false;
      return at;
    }
    keepStatusByte(c);
  }
  return at;
}

bool ReplyReader::mayHoldNext(std::uint8_t byte) const {
  if (!statusString_ || !questions_.colorReport) return true;
  return statusText_.size() < longestReport &&
         statusReportBytes.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Ended by its terminator: the string says what it held.
void ReplyReader::stringEnded() {
  if (statusString_ && isDirectColorReport(statusText_)) replies_.directColor = true;
}

// Only the start of a string can be a status report; a longer one is something else.
void ReplyReader::keepStatusByte(std::uint8_t byte) {
  if (!statusString_) return;
  if (statusText_.size() == longestReport) {
    statusString_ = false;
    return;
  }
  statusText_.push_back(static_cast<char>(byte));
}

TerminalReplies ReplyReader::take() {
  return std::exchange(replies_, TerminalReplies{});
}

}  // namespace veldran::platform
