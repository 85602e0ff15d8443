#include "TerminalHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "support/Pty.h"

namespace veldran::e2e {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::chrono::milliseconds remainingUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// The variables through which a terminal's type and colours are told; a test names the ones
// its program is to see.
constexpr std::array<std::string_view, 7> terminalVariables = {
    "TERM", "COLORTERM", "NO_COLOR", "TERMINFO", "TERMINFO_DIRS", "LINES", "COLUMNS"};

// The environment as "NAME=value" strings, built before fork: the child only calls exec.
std::vector<std::string> buildEnvironment(const std::vector<EnvironmentSetting>& settings) {
  return pty::environmentWith(settings, terminalVariables);
}

// Reads what one descriptor has; false at its end (it is closed then and set to -1).
bool readInto(int& fd, std::string& into) {
  std::array<char, 4096> buffer{};
  const ssize_t count = read(fd, buffer.data(), buffer.size());
  if (count > 0) {
    into.append(buffer.data(), static_cast<std::size_t>(count));
    return true;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  close(fd);
  fd = -1;
  return false;
}

TermColor colorOf(const VTermColor& color) {
  if ((color.type & VTERM_COLOR_DEFAULT_MASK) != 0) return TermColor::defaultColor();
  if (VTERM_COLOR_IS_INDEXED(&color)) return TermColor::indexed(color.indexed.idx);
  return TermColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Small value types.

std::string utf8(char32_t character) {
  const char32_t code = character;
  std::string text;
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code >> 6)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (code >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (code >> 18)));
    text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return text;
}

std::ostream& operator<<(std::ostream& out, const TermColor& color) {
  switch (color.kind) {
    case TermColor::Kind::Default:
      return out << "default";
    case TermColor::Kind::Indexed:
      return out << "index " << color.index;
    case TermColor::Kind::Rgb:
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

ExitStatus ExitStatus::fromWaitStatus(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.exited) return out << "exit status " << status.code;
  if (status.signaled)
    return out << "killed by signal " << status.signal << " (" << strsignal(status.signal) << ")";
  return out << "not ended";
}

std::vector<std::string> termiosDifferences(const termios& before, const termios& after) {
  std::vector<std::string> differences;
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a == b) return;
    std::ostringstream line;
    line << name << ": 0" << std::oct << a << " -> 0" << b << " (bits 0" << (a ^ b) << ")";
    differences.push_back(line.str());
  };
  flags("c_iflag", before.c_iflag, after.c_iflag);
  flags("c_oflag", before.c_oflag, after.c_oflag);
  flags("c_cflag", before.c_cflag, after.c_cflag);
  flags("c_lflag", before.c_lflag, after.c_lflag);
  if (before.c_line != after.c_line) {
    differences.push_back("c_line: " + std::to_string(before.c_line) + " -> " +
                          std::to_string(after.c_line));
  }
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      differences.push_back("c_cc[" + std::to_string(i) + "]: " + std::to_string(before.c_cc[i]) +
                            " -> " + std::to_string(after.c_cc[i]));
    }
  }
  if (cfgetispeed(&before) != cfgetispeed(&after)) differences.emplace_back("input speed");
  if (cfgetospeed(&before) != cfgetospeed(&after)) differences.emplace_back("output speed");
  return differences;
}

// ---------------------------------------------------------------------------------------------
// The emulator.

struct TerminalSession::Emulator {
  TerminalSession& session;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  VTermScreenCallbacks callbacks{};
  bool cursorVisible = true;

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
      return 1;
    };
    callbacks.sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
      TerminalSession& session = static_cast<Emulator*>(user)->session;
      ++session.rowsScrolledOff_;
      std::string text;
      for (int column = 0; column < columns; ++column) {
        const std::uint32_t character = cells[column].chars[0];
        text.push_back(character == 0 || character > 0x7F ? ' ' : static_cast<char>(character));
      }
      text.erase(text.find_last_not_of(' ') + 1);
      session.scrollback_.push_back(text);
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  ~Emulator() { vterm_free(vt); }
};

// ---------------------------------------------------------------------------------------------
// The session.

TerminalSession::TerminalSession(LaunchOptions options) : size_(options.size) {
  emulator_ = std::make_unique<Emulator>(*this, size_);
  vterm_input_write(emulator_->vt, options.shownBefore.data(), options.shownBefore.size());

  // A terminal as a shell leaves it: line editing, echo, signal keys, output processing.
  const pty::PseudoTerminal terminal = pty::openPseudoTerminal(size_.rows, size_.columns);
  if (terminal.master < 0) fail("openpty");
  master_ = terminal.master;
  const int slave = terminal.slave;
  termios settings{};
  tcgetattr(slave, &settings);
  settings.c_iflag |= IUTF8;
  tcsetattr(slave, TCSANOW, &settings);
  tcgetattr(master_, &settingsAtStart_);

  int inputFile = -1;
  if (options.standardInputFile) {
    inputFile = open(options.standardInputFile->c_str(), O_RDONLY | O_CLOEXEC);
    if (inputFile < 0) fail("open " + *options.standardInputFile);
  }
  std::array<int, 2> outputPipe{-1, -1};
  std::array<int, 2> errorPipe{-1, -1};
  if (options.captureStandardOutput && pipe2(outputPipe.data(), O_CLOEXEC) != 0) fail("pipe");
  if (!options.standardErrorToTerminal && pipe2(errorPipe.data(), O_CLOEXEC) != 0) fail("pipe");

  std::vector<std::string> environment = buildEnvironment(options.environment);
  std::vector<std::string> arguments{options.executable};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> envp = pty::pointersTo(environment);
  std::vector<char*> argv = pty::pointersTo(arguments);

  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    pty::resetSignalsAndLimits();
    // A session of its own with the terminal as its controlling terminal, and the program's
    // process group in the terminal's foreground.
    pty::startSession(slave);
    pty::useAsStandardStreams(slave);
    if (inputFile >= 0) dup2(inputFile, STDIN_FILENO);
    if (outputPipe[1] >= 0) dup2(outputPipe[1], STDOUT_FILENO);
    if (errorPipe[1] >= 0) dup2(errorPipe[1], STDERR_FILENO);
    pty::closeDescriptorsFrom(3);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  // The program's side belongs to the program alone: the master reads end-of-file (EIO) once
  // the program and everything it started have closed it.
  close(slave);
  if (inputFile >= 0) close(inputFile);
  if (outputPipe[1] >= 0) close(outputPipe[1]);
  if (errorPipe[1] >= 0) close(errorPipe[1]);
  outputPipe_ = outputPipe[0];
  errorPipe_ = errorPipe[0];
}

TerminalSession::~TerminalSession() {
  if (pid_ > 0 && !exitStatus_) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (const int fd : {master_, outputPipe_, errorPipe_}) {
    if (fd >= 0) close(fd);
  }
}

void TerminalSession::type(std::string_view bytes) {
  if (!masterClosed_) pty::writeAll(master_, bytes);
}

void TerminalSession::sendSignal(int signal) {
  if (!exitStatus_) kill(pid_, signal);
}

void TerminalSession::writeAsAnotherProgram(std::string_view bytes) {
  const int terminal = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) fail("open the terminal's side");
  pty::writeAll(terminal, bytes);
  close(terminal);
}

void TerminalSession::changeSettings(const termios& settings) {
  if (tcsetattr(master_, TCSANOW, &settings) != 0) fail("tcsetattr");
}

void TerminalSession::resize(TerminalSize size) {
  // The emulator first, so that whatever the program sends for the new size lands on it.
  takeOutput();
  size_ = size;
  vterm_set_size(emulator_->vt, size.rows, size.columns);
  winsize windowSize{};
  windowSize.ws_row = static_cast<unsigned short>(size.rows);
  windowSize.ws_col = static_cast<unsigned short>(size.columns);
  if (ioctl(master_, TIOCSWINSZ, &windowSize) != 0) fail("TIOCSWINSZ");
}

void TerminalSession::answer(std::string_view bytes) {
  // The emulator's replies are the terminal's input, as if the terminal had typed them.
  if (!masterClosed_) pty::writeAll(master_, bytes);
}

bool TerminalSession::pump(std::chrono::milliseconds timeout) {
  std::array<pollfd, 3> fds{};
  std::array<int*, 3> owners{};
  std::size_t count = 0;
  if (!masterClosed_) {
    fds[count] = {master_, POLLIN, 0};
    owners[count++] = &master_;
  }
  for (int* fd : {&outputPipe_, &errorPipe_}) {
    if (*fd >= 0) {
      fds[count] = {*fd, POLLIN, 0};
      owners[count++] = fd;
    }
  }
  if (count == 0) return false;
  const int ready = poll(fds.data(), count, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;
  bool readAny = false;
  for (std::size_t i = 0; i < count; ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    if (owners[i] == &master_) {
      std::array<char, 4096> buffer{};
      const ssize_t got = read(master_, buffer.data(), buffer.size());
      if (got > 0) {
        feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        readAny = true;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        masterClosed_ = true;  // EIO: the program's side is closed and all of it was read
      }
    } else {
      std::string& into = owners[i] == &outputPipe_ ? standardOutput_ : standardError_;
      readAny = readInto(*owners[i], into) || readAny;
    }
  }
  return readAny;
}

void TerminalSession::feed(std::string_view bytes) {
  transcript_.append(bytes);
  trackPrivateModes(bytes);
  vterm_input_write(emulator_->vt, bytes.data(), bytes.size());
}

void TerminalSession::trackPrivateModes(std::string_view bytes) {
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
          parseState_ = ParseState::Ground;
        }
        break;
      case ParseState::ControlSequence: {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\x1b') {
          parseState_ = ParseState::Escape;
        } else if (code >= 0x40 && code <= 0x7E) {
          parseState_ = ParseState::Ground;
          if ((byte == 'h' || byte == 'l') && !sequence_.empty() && sequence_[0] == '?') {
            std::istringstream parameters(sequence_.substr(1));
            std::string parameter;
            while (std::getline(parameters, parameter, ';')) {
              if (parameter.empty()) continue;
              const int mode = std::atoi(parameter.c_str());
              auto known = std::find_if(privateModes_.begin(), privateModes_.end(),
                                        [&](const auto& entry) { return entry.first == mode; });
              if (known != privateModes_.end()) {
                known->second = byte == 'h';
              } else {
                privateModes_.emplace_back(mode, byte == 'h');
              }
            }
          }
        } else if (sequence_.size() < 64) {
          sequence_.push_back(byte);
        }
        break;
      }
    }
  }
}

void TerminalSession::reapIfEnded() {
  if (exitStatus_ || pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) exitStatus_ = ExitStatus::fromWaitStatus(status);
}

bool TerminalSession::finished() const {
  return exitStatus_ && masterClosed_ && outputPipe_ < 0 && errorPipe_ < 0;
}

void TerminalSession::takeOutput() {
  while (pump(std::chrono::milliseconds(0))) {
  }
  reapIfEnded();
}

bool TerminalSession::waitUntil(const std::function<bool()>& condition,
                                std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (finished() || Clock::now() >= deadline) return false;
    pump(std::min(remainingUntil(deadline), std::chrono::milliseconds(50)));
    reapIfEnded();
  }
}

bool TerminalSession::waitForText(int row, int column, std::string_view wanted,
                                  std::chrono::milliseconds timeout) {
  const int length = static_cast<int>(wanted.size());
  return waitUntil([&] { return text(row, column, length).starts_with(wanted); }, timeout);
}

bool TerminalSession::waitForTextInRow(int row, std::string_view wanted,
                                       std::chrono::milliseconds timeout) {
  return waitUntil([&] { return rowText(row).find(wanted) != std::string::npos; }, timeout);
}

std::optional<ExitStatus> TerminalSession::waitForExit(std::chrono::milliseconds timeout) {
  waitUntil([] { return false; }, timeout);
  return finished() ? exitStatus_ : std::nullopt;
}

ScreenCell TerminalSession::cell(int row, int column) const {
  VTermScreenCell raw{};
  ScreenCell result;
  if (row < 1 || column < 1 || row > size_.rows || column > size_.columns) return result;
  vterm_screen_get_cell(emulator_->screen, VTermPos{row - 1, column - 1}, &raw);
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
  return {position.row + 1, position.col + 1, emulator_->cursorVisible};
}

PenState TerminalSession::pen() const {
  PenState pen;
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
  vterm_state_get_penattr(emulator_->state, VTERM_ATTR_UNDERLINE, &value);
  pen.underline = value.number != 0;
  return pen;
}

std::optional<bool> TerminalSession::privateMode(int mode) const {
  for (const auto& [number, set] : privateModes_) {
    if (number == mode) return set;
  }
  return std::nullopt;
}

termios TerminalSession::settingsNow() const {
  termios settings{};
  if (tcgetattr(master_, &settings) != 0) fail("tcgetattr");
  return settings;
}

// ---------------------------------------------------------------------------------------------
// Without a terminal.

std::optional<DetachedRun> runDetached(const DetachedOptions& options,
                                       std::chrono::milliseconds timeout) {
  const int inputFile = open(options.standardInputFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (inputFile < 0) fail("open " + options.standardInputFile);
  std::array<int, 2> outputPipe{};
  std::array<int, 2> errorPipe{};
  if (pipe2(outputPipe.data(), O_CLOEXEC) != 0 || pipe2(errorPipe.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }
  std::vector<std::string> environment = buildEnvironment(options.environment);
  std::vector<std::string> arguments{options.executable};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> envp = pty::pointersTo(environment);
  std::vector<char*> argv = pty::pointersTo(arguments);

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    pty::resetSignalsAndLimits();
    pty::startSession(-1);  // a new session has no controlling terminal: /dev/tty cannot be opened
    dup2(inputFile, STDIN_FILENO);
    dup2(outputPipe[1], STDOUT_FILENO);
    dup2(errorPipe[1], STDERR_FILENO);
    pty::closeDescriptorsFrom(3);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(inputFile);
  close(outputPipe[1]);
  close(errorPipe[1]);

  DetachedRun run;
  int output = outputPipe[0];
  int error = errorPipe[0];
  std::optional<int> waitStatus;
  const auto deadline = Clock::now() + timeout;
  while ((output >= 0 || error >= 0 || !waitStatus) && Clock::now() < deadline) {
    std::array<pollfd, 2> fds{{{output, POLLIN, 0}, {error, POLLIN, 0}}};
    const int ready = poll(fds.data(), fds.size(), 50);  // a closed pipe (-1) is passed over
    if (ready > 0) {
      if (output >= 0 && fds[0].revents != 0) readInto(output, run.standardOutput);
      if (error >= 0 && fds[1].revents != 0) readInto(error, run.standardError);
    }
    int status = 0;
    if (!waitStatus && waitpid(pid, &status, WNOHANG) == pid) waitStatus = status;
  }
  for (const int fd : {output, error}) {
    if (fd >= 0) close(fd);
  }
  if (!waitStatus) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::nullopt;
  }
  run.status = ExitStatus::fromWaitStatus(*waitStatus);
  return run;
}

// ---------------------------------------------------------------------------------------------

TemporaryFile::TemporaryFile(std::string_view contents) {
  const char* directory = std::getenv("TMPDIR");
  std::string pattern =
      std::string(directory != nullptr ? directory : "/tmp") + "/veldran-e2e-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) fail("mkstemp");
  path_ = pattern;
  pty::writeAll(fd, contents);
  close(fd);
}

TemporaryFile::~TemporaryFile() {
  unlink(path_.c_str());
}

}  // namespace veldran::e2e
