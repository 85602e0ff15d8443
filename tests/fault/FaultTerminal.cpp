#include "FaultTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/Pty.h"

namespace veldran::fault {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The variables through which a terminal's type and colours are told; a test names the ones
// its program is to see.
constexpr std::array<std::string_view, 5> terminalVariables = {"TERM", "COLORTERM", "NO_COLOR",
                                                               "TERMINFO", "TERMINFO_DIRS"};

// The descriptors the program starts with, opened before fork.
struct ChildDescriptors {
  int input = -1;   // -1: closed
  int output = -1;  // -1: closed
  int error = -1;
};

void placeDescriptors(const ChildDescriptors& fds) {
  // Each is first moved above 2, so that placing one cannot overwrite another.
  const int input = fds.input >= 0 ? fcntl(fds.input, F_DUPFD, 10) : -1;
  const int output = fds.output >= 0 ? fcntl(fds.output, F_DUPFD, 10) : -1;
  const int error = fcntl(fds.error, F_DUPFD, 10);
  close(0);
  close(1);
  close(2);
  if (input >= 0) dup2(input, 0);
  if (output >= 0) dup2(output, 1);
  dup2(error, 2);
  pty::closeDescriptorsFrom(3);
}

// The stand-in shell's `fg`: the test asks for it with SIGUSR1.
volatile std::sig_atomic_t foregroundAsked = 0;
void askForForeground(int /*signal*/) {
  foregroundAsked = 1;
}

// One tagged line for the test on standard error's pipe, with async-signal-safe calls only.
void writeTaggedNumber(int fd, std::string_view tag, unsigned value) {
  char line[64];
  std::size_t length = 0;
  for (const char c : tag) line[length++] = c;
  char digits[16];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) line[length++] = digits[--count];
  line[length++] = '\n';
  [[maybe_unused]] const ssize_t written = write(fd, line, length);
}

constexpr std::string_view jobStatusTag = "\n@@job-status ";
constexpr std::string_view jobPidTag = "\n@@job-pid ";

constexpr std::string_view cursorQuery = "\x1b[6n";
constexpr std::string_view attributesQuery = "\x1b[c";
constexpr std::string_view protocolQuery = "\x1b[?u";

}  // namespace

struct FaultTerminal::Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  Emulator(int rows, int columns) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    vterm_screen_reset(screen, 1);
  }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  ~Emulator() { vterm_free(vt); }
};

FaultTerminal::FaultTerminal(FaultLaunch launch) : launch_(std::move(launch)) {
  emulator_ = std::make_unique<Emulator>(launch_.rows, launch_.columns);
  const pty::PseudoTerminal terminal = pty::openPseudoTerminal(launch_.rows, launch_.columns);
  if (terminal.master < 0) fail("openpty");
  master_ = terminal.master;
  const int slave = terminal.slave;
  termios settings{};
  tcgetattr(slave, &settings);
  settings.c_iflag |= IUTF8;
  tcsetattr(slave, TCSANOW, &settings);
  tcgetattr(master_, &settingsAtStart_);

  ChildDescriptors fds;
  std::vector<int> toClose;
  // The other terminal, when a stream goes there: raw, so that its bytes pass unchanged.
  int otherSlave = -1;
  if (launch_.input == InputSource::OtherTerminal ||
      launch_.output == OutputTarget::OtherTerminal) {
    const pty::PseudoTerminal other = pty::openPseudoTerminal(launch_.rows, launch_.columns);
    if (other.master < 0) fail("openpty");
    otherTerminal_ = other.master;
    otherSlave = other.slave;
    toClose.push_back(otherSlave);
    termios raw{};
    tcgetattr(otherSlave, &raw);
    cfmakeraw(&raw);
    tcsetattr(otherSlave, TCSANOW, &raw);
  }
  auto opened = [&](int fd, const std::string& what) {
    if (fd < 0) fail(what);
    toClose.push_back(fd);
    return fd;
  };
  switch (launch_.input) {
    case InputSource::Terminal:
      fds.input = slave;
      break;
    case InputSource::Closed:
      break;
    case InputSource::File:
      fds.input = opened(open(launch_.inputFile.c_str(), O_RDONLY | O_CLOEXEC), launch_.inputFile);
      break;
    case InputSource::OtherTerminal:
      fds.input = otherSlave;
      break;
  }
  switch (launch_.output) {
    case OutputTarget::Terminal:
      fds.output = slave;
      break;
    case OutputTarget::Closed:
      break;
    case OutputTarget::DevFull:
      fds.output = opened(open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full");
      break;
    case OutputTarget::File:
      fds.output =
          opened(open(launch_.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
                 launch_.outputFile);
      break;
    case OutputTarget::OtherTerminal:
      fds.output = otherSlave;
      break;
    case OutputTarget::PipeReaderGoes: {
      std::array<int, 2> ends{};
      if (pipe2(ends.data(), O_CLOEXEC) != 0) fail("pipe");
      outputPipe_ = ends[0];
      fds.output = ends[1];
      toClose.push_back(ends[1]);
      break;
    }
  }
  std::array<int, 2> errorEnds{};
  if (pipe2(errorEnds.data(), O_CLOEXEC) != 0) fail("pipe");
  errorPipe_ = errorEnds[0];
  fds.error = errorEnds[1];
  toClose.push_back(errorEnds[1]);

  std::vector<std::string> environment =
      pty::environmentWith(launch_.environment, terminalVariables);
  std::vector<std::string> arguments{launch_.executable};
  arguments.insert(arguments.end(), launch_.arguments.begin(), launch_.arguments.end());
  std::vector<char*> envp = pty::pointersTo(environment);
  std::vector<char*> argv = pty::pointersTo(arguments);
  const Placement placement = launch_.placement;

  const std::array<int, 4> testSide = {master_, errorPipe_, outputPipe_, otherTerminal_};
  // The orphaned job's program outlives its parent and is reparented to the test, which is in
  // another session: its process group is then orphaned, and the test can still wait for it.
  if (placement == Placement::OrphanedJob) prctl(PR_SET_CHILD_SUBREAPER, 1);
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // The stand-in shell never execs, so the test's own ends would stay open in it: a
    // hang-up (closing the terminal's side) would then never happen.
    for (const int fd : testSide) {
      if (fd >= 0) close(fd);
    }
    pty::resetSignalsAndLimits();
    pty::startSession(placement != Placement::NoTerminal ? slave : -1);
    if (placement == Placement::SessionLeader || placement == Placement::NoTerminal) {
      placeDescriptors(fds);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (placement == Placement::OrphanedJob) {
      // A job whose process group has no member with a parent in this session: its first
      // process starts the program and goes. The shell keeps the terminal until it is killed.
      const pid_t leader = fork();
      if (leader == 0) {
        setpgid(0, 0);
        const pid_t program = fork();
        if (program == 0) {
          while (getppid() == leader) usleep(1000);
          writeTaggedNumber(fds.error, jobPidTag, static_cast<unsigned>(getpid()));
          placeDescriptors(fds);
          execve(argv[0], argv.data(), envp.data());
          _exit(127);
        }
        _exit(0);
      }
      while (waitpid(leader, nullptr, 0) < 0 && errno == EINTR) {
      }
      for (;;) pause();
    }
    // The stand-in shell: it keeps the terminal open, as a shell does, puts the program into
    // a process group of its own and waits for it; for a background job, SIGUSR1 is its `fg`.
    struct sigaction foreground {};
    foreground.sa_handler = askForForeground;
    sigemptyset(&foreground.sa_mask);
    sigaction(SIGUSR1, &foreground, nullptr);  // no SA_RESTART: the wait below returns
    const pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      if (placement == Placement::ForegroundJob) {
        std::signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave, getpid());
        std::signal(SIGTTOU, SIG_DFL);
      }
      placeDescriptors(fds);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    setpgid(program, program);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal over from the background
    // The program's wait status goes to the test on standard error's pipe, which the program
    // shares, so it comes last: as one line, tagged.
    int status = 0;
    // Looked at in short rounds, so that no `fg` asked for just before a wait is missed.
    while (waitpid(program, &status, WNOHANG) != program) {
      if (foregroundAsked != 0) {
        foregroundAsked = 0;
        tcsetpgrp(slave, program);
        kill(-program, SIGCONT);
      }
      usleep(2000);
    }
    writeTaggedNumber(fds.error, jobStatusTag, static_cast<unsigned>(status));
    _exit(0);
  }
  close(slave);
  for (const int fd : toClose) close(fd);
}

FaultTerminal::~FaultTerminal() {
  if (launch_.placement == Placement::OrphanedJob && !exitStatus_ && programPid() > 0) {
    kill(programPid(), SIGKILL);
    waitpid(programPid(), nullptr, 0);
  }
  if (pid_ > 0 && !exitStatus_) {
    // The whole session: for the jobs, the program as well as the shell.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (const int fd : {master_, errorPipe_, outputPipe_, otherTerminal_}) {
    if (fd >= 0) close(fd);
  }
}

void FaultTerminal::type(std::string_view bytes) {
  if (!masterClosed_ && !hungUp_) pty::writeAll(master_, bytes);
}

void FaultTerminal::typeOnOtherTerminal(std::string_view bytes) {
  if (otherTerminal_ >= 0) pty::writeAll(otherTerminal_, bytes);
}

void FaultTerminal::bringToForeground() {
  if (launch_.placement == Placement::BackgroundJob) kill(pid_, SIGUSR1);
}

void FaultTerminal::sendSignal(int signal) {
  if (exitStatus_) return;
  if (isJob()) {
    const pid_t program = programPid();
    if (program > 0) kill(-program, signal);
  } else {
    kill(pid_, signal);
  }
}

bool FaultTerminal::isJob() const {
  return launch_.placement == Placement::ForegroundJob ||
         launch_.placement == Placement::BackgroundJob ||
         launch_.placement == Placement::OrphanedJob;
}

pid_t FaultTerminal::programPid() const {
  if (!isJob()) return pid_;
  if (programPid_ <= 0 && launch_.placement == Placement::OrphanedJob) {
    // Told by the program itself, before it starts: nobody else knows it.
    const std::size_t tag = standardError_.find(jobPidTag);
    if (tag != std::string::npos) {
      programPid_ = std::atoi(standardError_.c_str() + tag + jobPidTag.size());
    }
  } else if (programPid_ <= 0) {
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                           "/children");
    pid_t child = -1;
    if (children >> child) programPid_ = child;
  }
  return programPid_;
}

void FaultTerminal::hangUp() {
  if (hungUp_) return;
  close(master_);
  master_ = -1;
  hungUp_ = true;
}

bool FaultTerminal::pump(std::chrono::milliseconds timeout) {
  std::array<pollfd, 4> fds{};
  std::array<int, 4> which{};
  std::size_t count = 0;
  const bool masterResting = Clock::now() < masterRestsUntil_;
  if (!masterClosed_ && !hungUp_ && !masterResting) {
    fds[count] = {master_, POLLIN, 0};
    which[count++] = 0;
  }
  if (errorPipe_ >= 0) {
    fds[count] = {errorPipe_, POLLIN, 0};
    which[count++] = 1;
  }
  if (outputPipe_ >= 0) {
    fds[count] = {outputPipe_, POLLIN, 0};
    which[count++] = 2;
  }
  if (otherTerminal_ >= 0) {
    fds[count] = {otherTerminal_, POLLIN, 0};
    which[count++] = 3;
  }
  if (masterResting) timeout = std::min(timeout, std::chrono::milliseconds(5));
  if (count == 0) {
    if (masterResting) std::this_thread::sleep_for(timeout);
    return false;
  }
  if (poll(fds.data(), count, static_cast<int>(timeout.count())) <= 0) return false;
  bool readAny = false;
  for (std::size_t i = 0; i < count; ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    std::array<char, 4096> buffer{};
    if (which[i] == 0) {
      const ssize_t got = read(master_, buffer.data(), buffer.size());
      if (got > 0) {
        feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        readAny = true;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // EIO: nobody has the program's side open. Once the program has ended that is for
        // good; before, it may still open it again as /dev/tty, so look again shortly.
        if (exitStatus_) {
          masterClosed_ = true;
        } else {
          masterRestsUntil_ = Clock::now() + std::chrono::milliseconds(5);
        }
      }
    } else if (which[i] == 1) {
      const ssize_t got = read(errorPipe_, buffer.data(), buffer.size());
      if (got > 0) {
        standardError_.append(buffer.data(), static_cast<std::size_t>(got));
        readAny = true;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(errorPipe_);
        errorPipe_ = -1;
      }
    } else if (which[i] == 3) {
      const ssize_t got = read(otherTerminal_, buffer.data(), buffer.size());
      if (got > 0) {
        otherTerminalRead_.append(buffer.data(), static_cast<std::size_t>(got));
        readAny = true;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // EIO: nobody has the program's side open any more; for good once the program ended.
        if (exitStatus_) {
          close(otherTerminal_);
          otherTerminal_ = -1;
        }
      }
    } else {
      const std::size_t wanted = launch_.pipeReaderBytes - pipeRead_.size();
      const ssize_t got = read(outputPipe_, buffer.data(), std::min(wanted, buffer.size()));
      if (got > 0) {
        pipeRead_.append(buffer.data(), static_cast<std::size_t>(got));
        readAny = true;
      }
      // The reader has what it wanted (or the writer is gone): it goes away.
      if (got <= 0 || pipeRead_.size() >= launch_.pipeReaderBytes) {
        close(outputPipe_);
        outputPipe_ = -1;
      }
    }
  }
  return readAny;
}

void FaultTerminal::feed(std::string_view bytes) {
  transcript_.append(bytes);
  track(bytes);
  vterm_input_write(emulator_->vt, bytes.data(), bytes.size());
  answerQueries();
}

// Answers the start-up queries, as far as this terminal answers them; a query split across
// reads is answered once it is whole.
void FaultTerminal::answerQueries() {
  struct Query {
    std::string_view text;
    bool answered;
  };
  const std::array queries = {Query{cursorQuery, launch_.replies.cursorPosition},
                              Query{attributesQuery, launch_.replies.deviceAttributes},
                              Query{protocolQuery, launch_.replies.keyboardProtocol}};
  while (answeredUpTo_ < transcript_.size()) {
    const std::size_t escape = transcript_.find('\x1b', answeredUpTo_);
    if (escape == std::string::npos) {
      answeredUpTo_ = transcript_.size();
      return;
    }
    const std::string_view rest = std::string_view(transcript_).substr(escape);
    bool partial = false;
    bool matched = false;
    for (const Query& query : queries) {
      if (rest.starts_with(query.text)) {
        ++queriesSeen_;
        if (query.answered) {
          std::string reply;
          if (query.text == cursorQuery && launch_.replies.cursorReply) {
            reply = *launch_.replies.cursorReply;
          } else if (query.text == cursorQuery) {
            VTermPos position{};
            vterm_state_get_cursorpos(emulator_->state, &position);
            reply = "\x1b[" + std::to_string(position.row + 1) + ";" +
                    std::to_string(position.col + 1) + "R";
          } else if (query.text == attributesQuery) {
            reply = "\x1b[?62;22c";
          } else {
            reply = "\x1b[?0u";
          }
          type(reply);
        }
        answeredUpTo_ = escape + query.text.size();
        matched = true;
        break;
      }
      if (query.text.starts_with(rest)) partial = true;
    }
    if (matched) continue;
    if (partial) {
      answeredUpTo_ = escape;
      return;
    }
    answeredUpTo_ = escape + 1;
  }
}

// The DEC private modes (cursor shown, autowrap) and the keyboard protocol's pushes and pops.
void FaultTerminal::track(std::string_view bytes) {
  enum : int { ground, escape, control };
  for (const char byte : bytes) {
    if (parseState_ == ground) {
      if (byte == '\x1b') parseState_ = escape;
    } else if (parseState_ == escape) {
      if (byte == '[') {
        parseState_ = control;
        sequence_.clear();
      } else if (byte != '\x1b') {
        parseState_ = ground;
      }
    } else {
      const auto code = static_cast<unsigned char>(byte);
      if (byte == '\x1b') {
        parseState_ = escape;
      } else if (code >= 0x40 && code <= 0x7E) {
        parseState_ = ground;
        if ((byte == 'h' || byte == 'l') && sequence_.starts_with("?")) {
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
        } else if (byte == 'u' && sequence_.starts_with(">")) {
          ++keyboardDepth_;
        } else if (byte == 'u' && sequence_.starts_with("<")) {
          const int pops = sequence_.size() > 1 ? std::atoi(sequence_.c_str() + 1) : 1;
          keyboardDepth_ = std::max(0, keyboardDepth_ - std::max(pops, 1));
        }
      } else if (sequence_.size() < 64) {
        sequence_.push_back(byte);
      }
    }
  }
}

void FaultTerminal::reapIfEnded() {
  if (exitStatus_ || pid_ <= 0) return;
  int status = 0;
  if (launch_.placement == Placement::OrphanedJob) {
    // The program is the test's own child now; once it has ended the shell goes too.
    const pid_t program = programPid();
    if (program <= 0 || waitpid(program, &status, WNOHANG) != program) return;
    exitStatus_ = ExitStatus::fromWaitStatus(status);
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (int round = 0; round < 400 && errorPipe_ >= 0; ++round) pump(10ms);
    const std::size_t tag = standardError_.find(jobPidTag);
    if (tag != std::string::npos) {
      standardError_.erase(tag, standardError_.find('\n', tag + 1) + 1 - tag);
    }
    return;
  }
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  if (isJob()) {
    // The shell's report of the program's wait status is the last line on standard error,
    // whose writers have all gone now.
    for (int round = 0; round < 400 && errorPipe_ >= 0; ++round) pump(10ms);
    const std::size_t tag = standardError_.rfind(jobStatusTag);
    if (tag == std::string::npos) {
      exitStatus_ = ExitStatus{};  // neither exited nor signalled: the shell did not report
      return;
    }
    const int programStatus = std::atoi(standardError_.c_str() + tag + jobStatusTag.size());
    standardError_.erase(tag);
    exitStatus_ = ExitStatus::fromWaitStatus(programStatus);
  } else {
    exitStatus_ = ExitStatus::fromWaitStatus(status);
  }
}

bool FaultTerminal::finished() const {
  return exitStatus_ && (masterClosed_ || hungUp_) && errorPipe_ < 0 && otherTerminal_ < 0;
}

bool FaultTerminal::waitUntil(const std::function<bool()>& condition,
                              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (finished() || Clock::now() >= deadline) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pump(std::clamp(left, 0ms, 50ms));
    reapIfEnded();
  }
}

bool FaultTerminal::waitForTextInRow(int row, std::string_view text,
                                     std::chrono::milliseconds timeout) {
  return waitUntil([&] { return rowText(row).find(text) != std::string::npos; }, timeout);
}

std::optional<ExitStatus> FaultTerminal::waitForExit(std::chrono::milliseconds timeout) {
  waitUntil([] { return false; }, timeout);
  return finished() ? exitStatus_ : std::nullopt;
}

std::string FaultTerminal::rowText(int row) const {
  std::string text;
  for (int column = 0; column < launch_.columns; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(emulator_->screen, VTermPos{row - 1, column}, &cell);
    text += e2e::utf8(cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
  }
  return text;
}

std::string FaultTerminal::screenDump() const {
  std::ostringstream out;
  for (int row = 1; row <= launch_.rows; ++row) {
    out << std::setw(2) << row << "|" << rowText(row) << "|\n";
  }
  return out.str();
}

bool FaultTerminal::penIsReset() const {
  VTermValue value{};
  auto isDefault = [&](VTermAttr attribute) {
    vterm_state_get_penattr(emulator_->state, attribute, &value);
    return (value.color.type & VTERM_COLOR_DEFAULT_MASK) != 0;
  };
  auto isOff = [&](VTermAttr attribute) {
    vterm_state_get_penattr(emulator_->state, attribute, &value);
    return value.boolean == 0;
  };
  if (!isDefault(VTERM_ATTR_FOREGROUND) || !isDefault(VTERM_ATTR_BACKGROUND)) return false;
  if (!isOff(VTERM_ATTR_BOLD) || !isOff(VTERM_ATTR_REVERSE) || !isOff(VTERM_ATTR_BLINK)) {
    return false;
  }
  vterm_state_get_penattr(emulator_->state, VTERM_ATTR_UNDERLINE, &value);
  return value.number == 0;
}

std::optional<bool> FaultTerminal::privateMode(int mode) const {
  for (const auto& [number, set] : privateModes_) {
    if (number == mode) return set;
  }
  return std::nullopt;
}

termios FaultTerminal::settingsNow() const {
  termios settings{};
  if (master_ < 0 || tcgetattr(master_, &settings) != 0) fail("tcgetattr");
  return settings;
}

std::vector<std::string> FaultTerminal::givenBackProblems() const {
  std::vector<std::string> problems;
  for (const std::string& difference : e2e::termiosDifferences(settingsAtStart_, settingsNow())) {
    problems.push_back("terminal settings differ from the start: " + difference);
  }
  if (!privateMode(25).value_or(true)) problems.emplace_back("the cursor is hidden");
  if (!privateMode(7).value_or(true)) problems.emplace_back("autowrap is off");
  if (!penIsReset()) problems.emplace_back("the attributes are not reset");
  if (keyboardDepth_ != 0) {
    problems.push_back("the keyboard protocol is still pushed " + std::to_string(keyboardDepth_) +
                       " time(s)");
  }
  return problems;
}

bool isStopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(") ");
  return close != std::string::npos && close + 2 < text.size() &&
         (text[close + 2] == 'T' || text[close + 2] == 't');
}

}  // namespace veldran::fault
