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

}  // namespace

void ReplyReader::readSequence(std::string_view sequence) {
  constexpr std::size_t shortest = 4;  // ESC [ marker final
  if (sequence.size() < shortest || sequence[1] != '[') return;
  for (const SequenceReply& reply : sequenceReplies) {
    if (sequence[2] == reply.marker && sequence.back() == reply.final)
      replies_.*reply.learnt = true;
  }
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
// comes next: a reply cut short must not swallow the keys after it.
std::size_t ReplyReader::skipString(std::string_view held, std::size_t at, bool atEnd) {
  constexpr std::uint8_t bel = 0x07;
  constexpr std::uint8_t cancel = 0x18;
  constexpr std::uint8_t substitute = 0x1A;
  constexpr std::uint8_t eightBitTerminator = 0x9C;
  while (at < held.size()) {
    const auto c = static_cast<std::uint8_t>(held[at]);
    if (c == esc) {
      if (at + 1 == held.size()) return atEnd ? at + 1 : at;
      inString_ = false;
      if (held[at + 1] != '\\') return at;
      stringEnded();
      return at + 2;
    }
    ++at;
    if (eightBitString_ && c == eightBitTerminator) {
      inString_ = false;
      stringEnded();
      return at;
    }
    // Cancelled, or past its cap: whatever it held reports nothing.
    if (c == bel || c == cancel || c == substitute || ++stringLength_ == longestString) {
      inString_ = false;
      return at;
    }
    keepStatusByte(c);
  }
  return at;
}

// Ended by its terminator: the string says what it held.
void ReplyReader::stringEnded() {
  if (statusString_ && isDirectColorReport(statusText_)) replies_.directColor = true;
}

// Only the start of a string can be a status report; a longer one is something else.
void ReplyReader::keepStatusByte(std::uint8_t byte) {
  constexpr std::size_t longestReport = 64;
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
