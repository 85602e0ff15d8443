/*
 * Runs a program in a pseudo-terminal and keeps a libvterm screen in step with what it writes.
 * While a test waits, pty::Session hands each piece of output to the session's callback, which
 * passes it to the mode tracker and then to the emulator; the emulator's replies travel back as
 * typed input. Screen, cursor and pen queries read libvterm's state and turn its 0-based positions
 * into 1-based ones, while private modes and keyboard depth come from the tracker. A detached run
 * uses pty::Session directly, with no emulator.
 */
#include "TerminalHarness.h"

#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "platform/common/Utf8.h"
#include "support/Pty.h"
#include "support/PtySession.h"

namespace veldran::e2e {
namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The default flag is tested first because libvterm sets it beside the indexed or RGB type: a
// default colour would otherwise come back as an exact colour or a palette entry.
TermColor colorOf(const VTermColor& color) {
  if ((color.type & VTERM_COLOR_DEFAULT_MASK) != 0) return TermColor::defaultColor();
  if (VTERM_COLOR_IS_INDEXED(&color)) return TermColor::indexed(color.indexed.idx);
  return TermColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Small value types.

std::string utf8(char32_t character) {
  std::string text;
  platform::appendUtf8(text, character);
  return text;
}

std::ostream& operator<<(std::ostream& out, const TermColor& color) {
  switch (color.kind) {
    case TermColor::Kind::Default:
      return out << "default";
    case TermColor::Kind::Indexed:
      return out << "index " << color.index;
    case TermColor::Kind::Rgb:
      // The components are 8-bit and would print as characters; int{} makes them print as numbers.
      return out << "rgb(" << int{color.red} << "," << int{color.green} << "," << int{color.blue}
                 << ")";
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const ScreenCell& cell) {
  out << "'" << utf8(cell.character) << "' fg " << cell.foreground << " bg " << cell.background;
  if (cell.bold) out << " bold";
  if (cell.reverse) out << " reverse";
  if (cell.blink) out << " blink";
  if (cell.underline) out << " underline";
  return out;
}

// Goes by the kind of colour, not its look: a palette entry that looks just like the default still
// counts as not reset.
bool PenState::isReset() const {
  return foreground.kind == TermColor::Kind::Default &&
         background.kind == TermColor::Kind::Default && !bold && !reverse && !blink && !underline;
}

std::ostream& operator<<(std::ostream& out, const PenState& pen) {
  out << "fg " << pen.foreground << " bg " << pen.background;
  if (pen.bold) out << " bold";
  if (pen.reverse) out << " reverse";
  if (pen.blink) out << " blink";
  if (pen.underline) out << " underline";
  return out;
}

// ---------------------------------------------------------------------------------------------
// The emulator.

struct TerminalSession::Emulator {
  TerminalSession& session;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  // libvterm keeps a pointer to this table, so it has to live as long as the screen does.
  VTermScreenCallbacks callbacks{};
  bool cursorVisible = true;

  // Runs as the session's first member is built, before the scrollback and pty session that the
  // callbacks use exist. It may therefore only store the reference to the owner, and must feed the
  // emulator no input.
  Emulator(TerminalSession& owner, TerminalSize size) : session(owner) {
    vt = vterm_new(size.rows, size.columns);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(
        vt,
        [](const char* bytes, std::size_t length, void* user) {
          static_cast<Emulator*>(user)->session.answer(std::string_view(bytes, length));
        },
        this);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<Emulator*>(user)->cursorVisible = value->boolean != 0;
      }
      // Accepts the property; libvterm does not store one whose callback returns 0.
      return 1;
    };
    // Called as a row leaves the top of the screen. Each column gives exactly one byte, with
    // erased and non-ASCII cells as spaces, so byte offsets in a scrollback line match columns.
    callbacks.sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
      TerminalSession& session = static_cast<Emulator*>(user)->session;
      ++session.rowsScrolledOff_;
      std::string text;
      for (int column = 0; column < columns; ++column) {
        const std::uint32_t character = cells[column].chars[0];
        text.push_back(character == 0 || character > 0x7F ? ' ' : static_cast<char>(character));
      }
      // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
      // erased; the row is still recorded, as an empty string.
      text.erase(text.find_last_not_of(' ') + 1);
      session.scrollback_.push_back(text);
      return 1;
    };
    // Registered before the reset, so that the properties the reset sets, cursor visibility among
    // them, reach the callback.
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  // A copy would free the same VTerm twice, and libvterm's callbacks would still point at the
  // first object.
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  // Frees the screen and the state too; both belong to the VTerm.
  ~Emulator() { vterm_free(vt); }
};

// ---------------------------------------------------------------------------------------------
// The session.

namespace {

// The variables through which a terminal's type, colours and size are told; a test names the
// ones its program is to see.
constexpr std::array<std::string_view, 7> terminalVariables = {
    "TERM", "COLORTERM", "NO_COLOR", "TERMINFO", "TERMINFO_DIRS", "LINES", "COLUMNS"};

std::vector<std::string> argumentsOf(const std::string& executable,
                                     const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// Adds the stream choices to the common setup. The emulator's answering and the timeout keep
// SessionSetup's defaults, so a test that wants others has to build a SessionSetup itself.
SessionSetup setupOf(const LaunchOptions& options) {
  SessionSetup setup =
      sessionSetup(options.executable, options.arguments, options.environment, options.size);
  pty::Launch& launch = setup.launch;
  if (options.standardInputFile) {
    launch.input = pty::InputSource::File;
    launch.inputFile = *options.standardInputFile;
  }
  if (options.captureStandardOutput) launch.output = pty::OutputTarget::Pipe;
  launch.standardErrorToTerminal = options.standardErrorToTerminal;
  setup.shownBefore = options.shownBefore;
  return setup;
}

}  // namespace

SessionSetup sessionSetup(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::vector<EnvironmentSetting>& environment, TerminalSize size) {
  SessionSetup setup;
  setup.launch.argv = argumentsOf(executable, arguments);
  setup.launch.environment = environment;
  // An inherited LINES or COLUMNS could contradict the size given to the pseudo-terminal below.
  setup.launch.removedVariables.assign(terminalVariables.begin(), terminalVariables.end());
  setup.launch.rows = size.rows;
  setup.launch.columns = size.columns;
  return setup;
}

TerminalSession::TerminalSession(LaunchOptions options) : TerminalSession(setupOf(options)) {}

TerminalSession::TerminalSession(SessionSetup setup)
    : emulator_(
          std::make_unique<Emulator>(*this, TerminalSize{setup.launch.rows, setup.launch.columns})),
      size_{setup.launch.rows, setup.launch.columns},
      defaultTimeout_(setup.timeout),
      session_(setup.launch) {
  // beforeTakingIn is looked up for each piece, so a test can set or replace it after
  // construction.
  session_.onTerminalOutput = [this](std::string_view bytes) {
    if (beforeTakingIn) beforeTakingIn(bytes);
    feed(bytes);
  };
  // Set before shownBefore is written, so that a query in those bytes is already treated as the
  // setup says.
  emulatorAnswers_ = setup.emulatorAnswers;
  // Shown before anything the program writes, which is taken in only while the test waits.
  vterm_input_write(emulator_->vt, setup.shownBefore.data(), setup.shownBefore.size());
}

// Defaulted here because destroying the unique_ptr needs the complete Emulator. Members go in
// reverse order, so session_ is gone before the emulator its output callback writes to.
TerminalSession::~TerminalSession() = default;

void TerminalSession::resize(TerminalSize size) {
  // The emulator first, so that whatever the program sends for the new size lands on it.
  takeOutput();
  // Output already waiting was drawn for the old size and has been taken in by now. From here on,
  // size_ bounds what cell() and text() read, so it must change together with the emulator.
  size_ = size;
  vterm_set_size(emulator_->vt, size.rows, size.columns);
  session_.resize(size.rows, size.columns);
}

// Called from inside vterm_input_write, while feed() is still running. With emulatorAnswers_ off
// the reply is dropped.
void TerminalSession::answer(std::string_view bytes) {
  // The emulator's replies are the terminal's input, as if the terminal had typed them.
  if (emulatorAnswers_) session_.type(bytes);
}

void TerminalSession::feed(std::string_view bytes) {
  trackModes(bytes);
  vterm_input_write(emulator_->vt, bytes.data(), bytes.size());
}

// The DEC private modes (cursor shown, autowrap) and the keyboard protocol's pushes and pops.
void TerminalSession::trackModes(std::string_view bytes) {
  // A sequence may be split between reads, so state and collected bytes outlive the call:
  // "\x1b[?25" in one piece and "l" in the next still end as sequence_ "?25" with final 'l', which
  // turns mode 25 off.
  for (const char byte : bytes) {
    switch (parseState_) {
      case ParseState::Ground:
        if (byte == '\x1b') parseState_ = ParseState::Escape;
        break;
      case ParseState::Escape:
        if (byte == '[') {
          parseState_ = ParseState::ControlSequence;
          sequence_.clear();
        } else if (byte != '\x1b') {
          // Other escapes, such as ESC 7, are not tracked. A second ESC keeps the state, so ESC
          // ESC [ still opens a sequence.
          parseState_ = ParseState::Ground;
        }
        break;
      case ParseState::ControlSequence: {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\x1b') {
          // An ESC inside a sequence abandons it and starts a new one.
          parseState_ = ParseState::Escape;
        } else if (code >= 0x40 && code <= 0x7E) {
          parseState_ = ParseState::Ground;
          trackSequence(byte);
        } else if (sequence_.size() < 64) {
          // Past 64 bytes the rest is dropped, but the final byte is still recognised, so the
          // tracker finds its way back to Ground.
          sequence_.push_back(byte);
        }
        break;
      }
    }
  }
}

// One sequence can set several modes: "?7;25" with final 'l' records both 7 and 25 as off.
void TerminalSession::trackSequence(char final) {
  if ((final == 'h' || final == 'l') && sequence_.starts_with("?")) {
    std::istringstream parameters(sequence_.substr(1));
    std::string parameter;
    while (std::getline(parameters, parameter, ';')) {
      if (parameter.empty()) continue;
      const int mode = std::atoi(parameter.c_str());
      // One entry per mode, overwritten by later settings, so the last one sent wins.
      auto known = std::find_if(privateModes_.begin(), privateModes_.end(),
                                [&](const auto& entry) { return entry.first == mode; });
      if (known != privateModes_.end()) {
        known->second = final == 'h';
      } else {
        privateModes_.emplace_back(mode, final == 'h');
      }
    }
  } else if (final == 'u' && sequence_.starts_with(">")) {
    ++keyboardDepth_;
  } else if (final == 'u' && sequence_.starts_with("<")) {
    // A missing or zero count pops one. At depth 3, "<2" leaves 1; at depth 1, "<5" leaves 0, as
    // the depth does not go below zero.
    const int pops = sequence_.size() > 1 ? std::atoi(sequence_.c_str() + 1) : 1;
    keyboardDepth_ = std::max(0, keyboardDepth_ - std::max(pops, 1));
  }
}

bool TerminalSession::waitUntil(const std::function<bool()>& condition, Timeout timeout) {
  return session_.waitUntil(condition, orDefault(timeout));
}

bool TerminalSession::waitForText(int row, int column, std::string_view wanted, Timeout timeout) {
  // Bytes, used below as a number of columns. UTF-8 takes at least one byte per character, so
  // enough cells are read, and starts_with ignores the surplus: a two-byte "é" reads two cells and
  // compares the first.
  const int length = static_cast<int>(wanted.size());
  return waitUntil([&] { return text(row, column, length).starts_with(wanted); }, timeout);
}

bool TerminalSession::waitForTextInRow(int row, std::string_view wanted, Timeout timeout) {
  return waitUntil([&] { return rowText(row).find(wanted) != std::string::npos; }, timeout);
}

std::optional<ExitStatus> TerminalSession::waitForExit(Timeout timeout) {
  return session_.waitForExit(orDefault(timeout));
}

ScreenCell TerminalSession::cell(int row, int column) const {
  VTermScreenCell raw{};
  ScreenCell result;
  // A position off the screen reads as a blank in default colours, not as an error.
  if (row < 1 || column < 1 || row > size_.rows || column > size_.columns) return result;
  vterm_screen_get_cell(emulator_->screen, VTermPos{row - 1, column - 1}, &raw);
  // Only the cell's first code point is kept; combining characters after it are left out.
  result.character = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  result.foreground = colorOf(raw.fg);
  result.background = colorOf(raw.bg);
  result.bold = raw.attrs.bold != 0;
  result.reverse = raw.attrs.reverse != 0;
  result.blink = raw.attrs.blink != 0;
  result.underline = raw.attrs.underline != 0;
  return result;
}

std::string TerminalSession::text(int row, int column, int length) const {
  std::string result;
  // Stops at the right edge: on 80 columns, column 78 with length 10 gives three characters.
  for (int c = column; c < column + length && c <= size_.columns; ++c) {
    result += utf8(cell(row, c).character);
  }
  return result;
}

std::string TerminalSession::rowText(int row) const {
  return text(row, 1, size_.columns);
}

std::string TerminalSession::screenDump() const {
  std::ostringstream out;
  for (int row = 1; row <= size_.rows; ++row) {
    out << std::setw(2) << row << "|" << rowText(row) << "|\n";
  }
  return out.str();
}

CursorState TerminalSession::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(emulator_->state, &position);
  // The state query gives only the position; visibility is what the settermprop callback last
  // noted.
  return {position.row + 1, position.col + 1, emulator_->cursorVisible};
}

PenState TerminalSession::pen() const {
  PenState pen;
  // One union is reused for every query, so each result must be copied out before the next call
  // overwrites it.
  VTermValue value{};
  auto flag = [&](VTermAttr attribute) {
    vterm_state_get_penattr(emulator_->state, attribute, &value);
    return value.boolean != 0;
  };
  vterm_state_get_penattr(emulator_->state, VTERM_ATTR_FOREGROUND, &value);
  pen.foreground = colorOf(value.color);
  vterm_state_get_penattr(emulator_->state, VTERM_ATTR_BACKGROUND, &value);
  pen.background = colorOf(value.color);
  pen.bold = flag(VTERM_ATTR_BOLD);
  pen.reverse = flag(VTERM_ATTR_REVERSE);
  pen.blink = flag(VTERM_ATTR_BLINK);
  // Underline is a number, the style of the line, so flag(), which reads a boolean, does not fit;
  // any style counts as underlined.
  vterm_state_get_penattr(emulator_->state, VTERM_ATTR_UNDERLINE, &value);
  pen.underline = value.number != 0;
  return pen;
}

// An empty result means the mode was not sent, which callers must keep apart from off: autowrap()
// and givenBackProblems() read it as on.
std::optional<bool> TerminalSession::privateMode(int mode) const {
  for (const auto& [number, set] : privateModes_) {
    if (number == mode) return set;
  }
  return std::nullopt;
}

std::vector<std::string> TerminalSession::givenBackProblems() const {
  std::vector<std::string> problems;
  for (const std::string& difference : termiosDifferences(settingsAtStart(), settingsNow())) {
    problems.push_back("terminal settings differ from the start: " + difference);
  }
  // Goes by what the tracker saw, so a cursor hidden by shownBefore, which bypasses feed(), is not
  // blamed on the program.
  if (!privateMode(25).value_or(true)) problems.emplace_back("the cursor is hidden");
  if (!autowrap()) problems.emplace_back("autowrap is off");
  if (!pen().isReset()) problems.emplace_back("the attributes are not reset");
  if (keyboardDepth_ != 0) {
    problems.push_back("the keyboard protocol is still pushed " + std::to_string(keyboardDepth_) +
                       " time(s)");
  }
  return problems;
}

// ---------------------------------------------------------------------------------------------
// Without a terminal.

std::optional<DetachedRun> runDetached(const DetachedOptions& options,
                                       std::chrono::milliseconds timeout) {
  pty::Launch launch =
      sessionSetup(options.executable, options.arguments, options.environment, {}).launch;
  launch.input = pty::InputSource::File;
  launch.inputFile = options.standardInputFile;
  launch.output = pty::OutputTarget::Pipe;
  // A new session has no controlling terminal: /dev/tty cannot be opened.
  launch.placement = pty::Placement::NoTerminal;
  pty::Session session(launch);
  const std::optional<ExitStatus> status = session.waitForExit(timeout);
  if (!status) return std::nullopt;  // the session kills it
  // DetachedRun holds its own strings, so the output outlives the session destroyed on return.
  return DetachedRun{*status, session.pipeRead(), session.standardError()};
}

// ---------------------------------------------------------------------------------------------

TemporaryFile::TemporaryFile(std::string_view contents) {
  const char* directory = std::getenv("TMPDIR");
  std::string pattern =
      std::string(directory != nullptr ? directory : "/tmp") + "/veldran-e2e-XXXXXX";
  // mkstemp replaces the X's in place, hence the writable buffer, and path_ can be taken from it
  // only afterwards.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) fail("mkstemp");
  path_ = pattern;
  pty::writeAll(fd, contents);
  close(fd);
}

TemporaryFile::~TemporaryFile() {
  // The result is ignored, so a file that is already gone does no harm here.
  unlink(path_.c_str());
}

}  // namespace veldran::e2e
