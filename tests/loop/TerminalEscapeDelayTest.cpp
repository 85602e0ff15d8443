// The escape delay as the terminal keeps it, on the loop's clock (here the test's own): a key's
// sequence that reaches the terminal in pieces, as over a slow link, is taken whole when its
// rest comes within the delay (ESCDELAY, in milliseconds), and as it stands once the delay is
// over. The pieces are real bytes on a pseudo-terminal; only their times are the test's.

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/KeyEvent.h"
#include "platform/linux/Terminal.h"
#include "support/Pty.h"

namespace veldran {
namespace {

using namespace std::chrono_literals;
using console::KeyEvent;
using Clock = platform::EventSource::Clock;

struct Piece {
  std::chrono::milliseconds at;  // after the first
  std::string_view bytes;
};

struct DelayCase {
  const char* name;
  std::optional<std::string> escapeDelay;  // ESCDELAY, when set
  std::vector<Piece> pieces;
  std::vector<KeyEvent> keys;
  friend void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.name; }
};

// The host's clock, standing still: the times of the pieces are given to the terminal as the
// loop gives them, and the last reply comes before the terminal would wait for it.
struct TestClock final : platform::HostClock {
  [[nodiscard]] Clock::time_point now() const override { return {}; }
};

const KeyEvent up = KeyEvent::extended(72);
const KeyEvent escape = KeyEvent::character(27);

// Until the terminal's side of the pty has bytes for the program; bounded.
bool readable(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  return poll(&pfd, 1, 5000) == 1;
}

class TerminalEscapeDelay : public ::testing::TestWithParam<DelayCase> {};

// The loop's rule: what the terminal holds back is taken as it stands at the time it holds it
// until, when no byte came before; bytes are taken at the time they arrive.
TEST_P(TerminalEscapeDelay, TakesTheRestOfASequenceWithinTheDelay) {
  const DelayCase& c = GetParam();
  const pty::PseudoTerminal pty = pty::openPseudoTerminal(25, 80);
  ASSERT_GE(pty.slave, 0);
  if (c.escapeDelay) {
    setenv("ESCDELAY", c.escapeDelay->c_str(), 1);
  } else {
    unsetenv("ESCDELAY");
  }
  std::vector<KeyEvent> keys;
  {
    const TestClock clock;
    platform::Terminal terminal(dup(pty.slave), {platform::ColorMode::Ansi16, false}, clock);
    terminal.takeOver();
    unsetenv("ESCDELAY");
    platform::EventSource::Found found;
    const auto take = [&](bool bytesCame, Clock::time_point now) {
      if (bytesCame) {
        ASSERT_TRUE(readable(pty.slave)) << "the bytes did not arrive";
      }
      terminal.take(bytesCame, now, keys, found);
    };
    const auto holdsUntil = [&] { return terminal.readiness({}).heldUntil; };
    // The reply to the last question: the terminal awaits nothing more at its ending.
    pty::writeAll(pty.master, "\x1b[?62c");
    const Clock::time_point start{};
    take(true, start);
    for (const Piece& piece : c.pieces) {
      const Clock::time_point arrival = start + piece.at;
      while (const std::optional<Clock::time_point> due = holdsUntil()) {
        if (*due >= arrival) break;
        take(false, *due);
      }
      pty::writeAll(pty.master, piece.bytes);
      take(true, arrival);
    }
    while (const std::optional<Clock::time_point> due = holdsUntil()) take(false, *due);
    EXPECT_FALSE(found.keyboardGone);
  }
  EXPECT_EQ(keys, c.keys);
  close(pty.master);
  close(pty.slave);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, TerminalEscapeDelay,
    ::testing::Values(
        DelayCase{"AnArrowSplitWellWithinTheDefaultDelay",
                  std::nullopt,
                  {{0ms, "\x1b"}, {40ms, "[A"}},
                  {up}},
        DelayCase{"AnArrowSplitJustWithinTheDefaultDelay",
                  std::nullopt,
                  {{0ms, "\x1b"}, {99ms, "[A"}},
                  {up}},
        DelayCase{"AnArrowSplitPastTheDefaultDelay",
                  std::nullopt,
                  {{0ms, "\x1b"}, {101ms, "[A"}},
                  {escape, KeyEvent::character('['), KeyEvent::character('A')}},
        DelayCase{"AnArrowSplitWithinALongerDelay", "400", {{0ms, "\x1b"}, {200ms, "[A"}}, {up}},
        // What a too short delay costs: the ESC is Escape, the rest letters.
        DelayCase{"AnArrowSplitPastAShortDelay",
                  "5",
                  {{0ms, "\x1b"}, {6ms, "[A"}},
                  {escape, KeyEvent::character('['), KeyEvent::character('A')}},
        DelayCase{"EscapeThenALetterWithinTheDelayIsAltWithIt",
                  std::nullopt,
                  {{0ms, "\x1b"}, {20ms, "a"}},
                  {KeyEvent::extended(30, false, true)}},
        DelayCase{"ALoneEscapeIsEscapeOnceTheDelayIsOver", std::nullopt, {{0ms, "\x1b"}}, {escape}},
        // A terminal's colour reply, split as a slow link splits it: each piece within the
        // delay of the one before, so the whole of it is swallowed, and the key after it comes.
        DelayCase{"ASplitColourReplyGivesNoKey",
                  std::nullopt,
                  {{0ms, "\x1b]11;rgb:aa"},
                   {90ms, "aa/bbbb/"},
                   {180ms, "cccc\x1b"},
                   {270ms, "\\"},
                   {280ms, "b"}},
                  {KeyEvent::character('b')}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran
