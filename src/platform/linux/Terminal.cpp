#include "platform/linux/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include "platform/linux/ConsoleKeys.h"
#include "platform/linux/ControllingTerminal.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/Signals.h"

namespace veldran::platform {
namespace {

using namespace std::chrono_literals;

// The program's modes and its questions, in one write before the first screen: the keyboard
// protocol's flags; where the answer could change the colours, the report of the colours in
// force while the background is a 24-bit colour, then the colours reset; and the device
// attributes, whose reply comes last from every terminal and so marks the end of the replies.
// A terminal that knows no such report may show the question's text (GNU screen does), on
// the cursor's row, which the first screen paints over: it is asked only when it matters.
constexpr std::string_view programModes = "\x1b[?25l\x1b[?7l";
constexpr std::string_view keyboardQuery = "\x1b[?u";
constexpr std::string_view colorQuery = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[m";
constexpr std::string_view attributesQuery = "\x1b[c";
constexpr std::string_view restoredModes = "\x1b[?7h\x1b[?25h";
constexpr std::string_view kittyPush = "\x1b[>31u";
constexpr std::string_view kittyPop = "\x1b[<u";
// Asked again after the pop, the keyboard protocol's flags mark where the reports of the
// program's mode end: the terminal answers in order, after every report it made before it
// took in the pop.
constexpr std::string_view kittyFence = keyboardQuery;

termios rawModeOf(const termios& original) {
  termios raw = original;
  // No break signal, no CR translation, no parity check, no stripping, no flow control: the
  // program sees Ctrl+S and Ctrl+Q as keys.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  // No echo, no line editing, and no signal keys: Ctrl+C, Ctrl+\ and Ctrl+Z are keys too.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::openIfForeground(bool streamsUseIt, const HostClock& clock) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // No terminal is one thing; a terminal that is there but cannot be opened for want of
  // descriptors or memory is another, and taking the streams for redirected ones then would
  // read the terminal's cooked lines as answers.
  if (fd < 0 && lacksResources(errno)) endWithSystemError("/dev/tty", errno);
  if (fd < 0) return nullptr;
  // A program in the background whose streams need no terminal leaves it to the foreground
  // job; one that needs it waits to be brought to the foreground, unless it never can be.
  if (tcgetpgrp(fd) != getpgrp() && (!streamsUseIt || !waitUntilForeground(fd))) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<Terminal>(fd, detectCapabilities(readColorEnvironment()), clock);
}

Terminal::Terminal(int fd, const TerminalCapabilities& capabilities, const HostClock& clock)
    : fd_(fd),
      clock_(clock),
      addressesCursor_(capabilities.addressesCursor),
      mayTakeDirectColor_(capabilities.mayTakeDirectColor),
      encoder_({capabilities.colors, capabilities.backgroundColorErase}) {
  // Our own open of the terminal: no other program shares this file description. Reads take
  // what is there, and a write never blocks, so that a signal's handler can always write the
  // bytes that give the terminal back.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal() {
  if (taken_) {
    leaveProgramModes(lastCursor_);
    taken_ = false;
  }
  disarmTerminalRestore();
  close(fd_);
}

void Terminal::takeOver() {
  if (tcgetattr(fd_, &original_) != 0) return;
  armRestore();
  const termios raw = rawModeOf(original_);
  tcsetattr(fd_, TCSANOW, &raw);
  taken_ = true;
  takeConsoleKeys(fd_);
  // A terminal that only writes lines is asked nothing: it could not answer.
  if (!addressesCursor_) return;
  decoder_.setEscapeDelay(escapeDelayFromSetting(std::getenv("ESCDELAY")));
  // The first screen follows at once: what the replies tell is taken as they arrive.
  std::string modesAndQueries(programModes);
  modesAndQueries.append(keyboardQuery);
  if (mayTakeDirectColor_) modesAndQueries.append(colorQuery);
  modesAndQueries.append(attributesQuery);
  writeAll(modesAndQueries);
  decoder_.askedReplies(
      {.keyboardProtocol = true, .colorReport = mayTakeDirectColor_, .deviceAttributes = true},
      clock_.now());
  readSize();
  // Where the cursor stands is not asked: the rows above it go to the scrollback from it.
  encoder_.keepHistoryAboveCursor();
}

// Acts on what the terminal answered, once for each answer.
void Terminal::takeReplies() {
  const TerminalReplies replies = decoder_.takeReplies();
  // While the terminal is being given back its mode stays; the flags answer the fence then.
  if (replies.keyboardProtocol && leaving_) fenceAnswered_ = true;
  if (replies.keyboardProtocol && !kittyKeyboard_ && !leaving_) {
    // Keys typed before this were sent, and are decoded, as without the protocol.
    kittyKeyboard_ = true;
    decoder_.setKittyProtocol(true);
    armRestore();
    if (!suspended_) writeAll(kittyPush);
  }
  if (replies.directColor && mayTakeDirectColor_) {
    mayTakeDirectColor_ = false;
    // What is drawn in palette colours is drawn again in the exact ones.
    encoder_.setColorMode(ColorMode::TrueColor);
    freshLookWanted_ = true;
  }
}

// Reads what the terminal sends until `done`, or up to `until`, so that it reaches neither the
// shell nor whoever has the terminal next. Keys that come meanwhile are kept, as those typed
// before a stop are. A signal's give-back deadline waits for this wait.
void Terminal::readUntil(const std::function<bool()>& done, Clock::time_point until) {
  stretchGiveBackDeadline(until);
  while (!done() && !outputBroken_) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock_.now());
    if (left.count() <= 0) return;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !readKeys(clock_.now(), earlyEvents_)) return;
  }
}

// An ending or a stop before the last reply waits for it, as long as it is owed.
void Terminal::awaitOwedReplies() {
  const std::optional<Clock::time_point> owedUntil = decoder_.repliesOwedUntil();
  if (!owedUntil) return;
  readUntil([this] { return !decoder_.repliesOwedUntil(); }, *owedUntil);
}

// A key pressed in the program's keyboard mode and released just before the terminal took in
// the pop (or over a slow link, well after) is reported in that mode: its report comes before
// the fence's answer, and goes with the program.
void Terminal::awaitFence() {
  fenceAnswered_ = false;
  readUntil([this] { return fenceAnswered_; }, clock_.now() + ReplyReader::replyLimit);
}

// What a signal's handler needs to give the terminal back, and to take it again after a stop.
void Terminal::armRestore() {
  armTerminalRestore(fd_, original_, rawModeOf(original_), kittyKeyboard_, addressesCursor_);
}

void Terminal::enterProgramModes() {
  if (!addressesCursor_) return;
  std::string modes(programModes);
  if (kittyKeyboard_) modes.append(kittyPush);
  writeAll(modes);
}

void Terminal::leaveProgramModes(console::Position cursor, UnreadKeys unread) {
  leaving_ = true;
  if (addressesCursor_) {
    awaitOwedReplies();
    std::string modes;
    // A screen never drawn leaves the cursor where the shell had it.
    if (encoder_.painted()) encoder_.encodeFinalCursor(cursor, modes);
    modes.append(restoredModes);
    if (kittyKeyboard_) {
      modes.append(kittyPop);
      modes.append(kittyFence);
    }
    writeAll(modes);
    if (kittyKeyboard_) awaitFence();
  }
  if (unread == UnreadKeys::Keep) {
    giveConsoleKeysBackForStop();
    // Keys typed just before a stop are the program's: they are answered after it continues.
    keepUnreadKeys();
  } else {
    giveConsoleKeysBack();
  }
  // Late replies and unread keys go with the program; the shell sees none of them.
  tcsetattr(fd_, TCSAFLUSH, &original_);
  leaving_ = false;
}

void Terminal::keepUnreadKeys() {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count <= 0) return;
    earlyKeys_.append(buffer, static_cast<std::size_t>(count));
  }
}

void Terminal::readSize() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    encoder_.resize(size.ws_row, size.ws_col);
  } else {
    encoder_.resize(console::screenRows, console::screenColumns);
  }
}

void Terminal::present(const console::TextScreen& screen) {
  if (!taken_ || suspended_ || !addressesCursor_) return;
  // A stop that the deadline carried out while the program was busy took the terminal again
  // behind the encoder's back.
  if (terminalTakenAgainBySignal()) readSize();
  frame_.clear();
  encoder_.encode(screen, frame_);
  if (!frame_.empty()) writeAll(frame_);
  lastCursor_ = screen.cursor();
  // Where the encoder shows the write position: a row higher when rows 2 to 25 are shown.
  const console::Position shown = encoder_.terminalPosition(lastCursor_);
  setRestoreCursor(shown.row, shown.column);
}

void Terminal::giveBack(const console::TextScreen& screen) {
  if (!taken_) return;
  if (!suspended_ && !terminalGivenBackBySignal()) {
    if (addressesCursor_) {
      frame_.clear();
      encoder_.encode(screen, frame_);
      writeAll(frame_);
    }
    leaveProgramModes(screen.cursor());
  }
  // Given back for a stop, or by a signal's handler: now for good.
  giveConsoleKeysBack();
  taken_ = false;
  disarmTerminalRestore();
}

// Short writes and interrupted writes go on; a terminal that has gone away takes no more, nor
// one that a signal's handler gave back.
void Terminal::writeAll(std::string_view bytes) {
  while (!bytes.empty() && !outputBroken_ && !terminalGivenBackBySignal()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      // The terminal takes its time; only a signal's deadline ends this wait.
      pollfd pfd{fd_, POLLOUT, 0};
      poll(&pfd, 1, -1);
    } else {
      outputBroken_ = true;
    }
  }
}

void Terminal::takeEarlyKeys(Clock::time_point now, std::vector<console::KeyEvent>& events) {
  events.insert(events.end(), earlyEvents_.begin(), earlyEvents_.end());
  earlyEvents_.clear();
  if (earlyKeys_.empty()) return;
  decoder_.feed(earlyKeys_, now, events);
  earlyKeys_.clear();
  takeReplies();
}

bool Terminal::readKeys(Clock::time_point now, std::vector<console::KeyEvent>& events) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(count)), now, events);
      takeReplies();
      if (static_cast<std::size_t>(count) < sizeof buffer) return true;
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && errno == EAGAIN) {
      return true;
    } else {
      return false;  // the terminal hung up
    }
  }
}

EventSource::Readiness Terminal::readiness(Input /*input*/) const {
  if (hungUp_) return {};
  return {.fd = fd_,
          .holdsEvents = !earlyEvents_.empty() || !earlyKeys_.empty(),
          .heldUntil = decoder_.pendingExpiry()};
}

// What is held back is taken as it stands once its delay has passed, which the decoder checks
// itself.
EventSource::After Terminal::take(bool readable, Clock::time_point now,
                                  std::vector<console::KeyEvent>& keys, Found& found) {
  found.keyboardGone = hungUp_;
  // A keyboard that was gone before is no reason to end the wait.
  if (hungUp_) return After::GoOn;
  const std::size_t keysBefore = keys.size();
  takeEarlyKeys(now, keys);
  if (readable && !readKeys(now, keys)) hungUp_ = true;
  decoder_.expire(now, keys);
  takeReplies();
  const bool freshLook = std::exchange(freshLookWanted_, false);
  found.keyboardGone = hungUp_;
  return keys.size() > keysBefore || hungUp_ || freshLook ? After::EndTheWait : After::GoOn;
}

void Terminal::resized() {
  readSize();
}

// Keys typed before the discard are gone, those still held for their rest included; replies
// among them still count.
void Terminal::discardTypedKeys(Clock::time_point now) {
  std::vector<console::KeyEvent> discarded;
  takeEarlyKeys(now, discarded);
  readKeys(now, discarded);
  decoder_.discardHeld();
}

void Terminal::suspend() {
  if (taken_ && !suspended_) {
    leaveProgramModes(lastCursor_, UnreadKeys::Keep);
    disarmTerminalRestore();
    suspended_ = true;
  }
}

// Takes the terminal again after a stop of ours. A continue that followed no stop of ours
// changes no mode: the keyboard protocol is pushed exactly once per stop, so that its pushes
// and pops balance. The screen is painted afresh either way, as another program may have
// drawn on it meanwhile.
void Terminal::resume() {
  if (!taken_) return;
  if (suspended_) {
    // Whoever had the terminal meanwhile may have changed its modes: take it again as it is
    // now.
    tcgetattr(fd_, &original_);
    const termios raw = rawModeOf(original_);
    tcsetattr(fd_, TCSANOW, &raw);
    takeConsoleKeysAgain();
    enterProgramModes();
    armRestore();
    suspended_ = false;
  }
  readSize();
}

}  // namespace veldran::platform
