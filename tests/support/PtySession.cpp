#include "support/PtySession.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace veldran::pty {
namespace {

using namespace std::chrono_literals;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max(left, 0ms).count());
}

constexpr std::string_view colorQuery = "\x1bP$qm\x1b\\";
constexpr std::string_view attributesQuery = "\x1b[c";
constexpr std::string_view protocolQuery = "\x1b[?u";
// The stand-in shell's report of the program's wait status, the last line on standard error,
// and an orphaned job's program's number, told by the program before it starts.
constexpr std::string_view jobStatusTag = "\n@@job-status ";
constexpr std::string_view jobPidTag = "\n@@job-pid ";

// The stand-in shell's `fg`: the session asks for it with SIGUSR1.
volatile std::sig_atomic_t foregroundAsked = 0;
void askForForeground(int /*signal*/) {
  foregroundAsked = 1;
}

// One tagged line for the session on standard error's pipe, with async-signal-safe calls
// only: it is written between fork and exit.
void writeTaggedNumber(int fd, std::string_view tag, unsigned value) {
  std::array<char, 64> line{};
  std::size_t length = 0;
  for (const char c : tag) line[length++] = c;
  std::array<char, 16> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) line[length++] = digits[--count];
  line[length++] = '\n';
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), length);
}

}  // namespace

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
  if (status.signaled) {
    return out << "killed by signal " << status.signal << " (" << strsignal(status.signal) << ")";
  }
  return out << "not ended";
}

// The descriptors the program starts with, opened before fork; -1 is a closed one.
struct Session::Descriptors {
  int input = -1;
  int output = -1;
  int error = -1;
};

Session::Session(Launch launch) : launch_(std::move(launch)) {
  startTime_ = Clock::now();
  const PseudoTerminal terminal = openPseudoTerminal(launch_.rows, launch_.columns);
  if (terminal.master < 0) fail("openpty");
  master_ = terminal.master;
  termios settings{};
  tcgetattr(terminal.slave, &settings);
  settings.c_iflag |= IUTF8;
  tcsetattr(terminal.slave, TCSANOW, &settings);
  tcgetattr(master_, &settingsAtStart_);

  std::vector<int> toClose{terminal.slave};
  int otherSlave = -1;
  if (launch_.input == InputSource::OtherTerminal ||
      launch_.output == OutputTarget::OtherTerminal) {
    // Raw, so that its bytes pass unchanged.
    const PseudoTerminal other = openPseudoTerminal(launch_.rows, launch_.columns);
    if (other.master < 0) fail("openpty");
    otherTerminal_ = other.master;
    otherSlave = other.slave;
    toClose.push_back(otherSlave);
    termios raw{};
    tcgetattr(otherSlave, &raw);
    cfmakeraw(&raw);
    tcsetattr(otherSlave, TCSANOW, &raw);
  }
  const Descriptors fds = openStreams(terminal.slave, otherSlave, toClose);
  start(terminal.slave, fds);
  if (launch_.shellAfterwards) shellSide_ = fcntl(terminal.slave, F_DUPFD_CLOEXEC, 3);
  // The program's side belongs to the program alone: the terminal's side reads end-of-file
  // (EIO) once the program and everything it started have closed it.
  for (const int fd : toClose) close(fd);
}

Session::Descriptors Session::openStreams(int slave, int otherSlave, std::vector<int>& toClose) {
  Descriptors fds;
  auto opened = [&](int fd, const std::string& what) {
    if (fd < 0) fail(what);
    toClose.push_back(fd);
    return fd;
  };
  auto pipeTo = [&](int& readEnd) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) fail("pipe");
    readEnd = ends[0];
    toClose.push_back(ends[1]);
    return ends[1];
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
    case OutputTarget::Pipe:
      fds.output = pipeTo(outputPipe_);
      break;
    case OutputTarget::OtherTerminal:
      fds.output = otherSlave;
      break;
  }
  fds.error = launch_.standardErrorToTerminal ? slave : pipeTo(errorPipe_);
  return fds;
}

namespace {

// Puts the descriptors in place as 0, 1 and 2 and closes every other one.
void placeDescriptors(int input, int output, int error) {
  // Each is first moved above 2, so that placing one cannot overwrite another.
  const int in = input >= 0 ? fcntl(input, F_DUPFD, 10) : -1;
  const int out = output >= 0 ? fcntl(output, F_DUPFD, 10) : -1;
  const int err = fcntl(error, F_DUPFD, 10);
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  close(STDERR_FILENO);
  if (in >= 0) dup2(in, STDIN_FILENO);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  closeDescriptorsFrom(3);
}

// What the program starts under: its limits, and the user asked for. A failure here is the
// session's own, reported through the exit status 126.
void enterProgramConditions(const Launch& launch) {
  for (const ResourceLimit& limit : launch.limits) {
    const rlimit value{limit.value, limit.value};
    if (setrlimit(static_cast<__rlimit_resource>(limit.resource), &value) != 0) _exit(126);
  }
  if (launch.user) {
    const uid_t user = *launch.user;
    if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
        setresuid(user, user, user) != 0) {
      _exit(126);
    }
  }
}

}  // namespace

void Session::start(int slave, const Descriptors& fds) {
  // Everything the child needs is made before fork: it only calls exec.
  std::vector<std::string> environment =
      environmentWith(launch_.environment, launch_.removedVariables);
  std::vector<char*> envp = pointersTo(environment);
  std::vector<char*> argv = pointersTo(launch_.argv);
  const std::array<int, 4> sessionSide = {master_, errorPipe_, outputPipe_, otherTerminal_};
  // The orphaned job's program outlives its parent and is reparented to the session, which is
  // in another session: its process group is then orphaned, and it can still be waited for.
  if (launch_.placement == Placement::OrphanedJob) prctl(PR_SET_CHILD_SUBREAPER, 1);
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ != 0) return;
  // The stand-in shell never execs, so the session's own ends would stay open in it: a
  // hang-up (closing the terminal's side) would then never happen.
  for (const int fd : sessionSide) {
    if (fd >= 0) close(fd);
  }
  resetSignalsAndLimits();
  startSession(launch_.placement != Placement::NoTerminal ? slave : -1);
  if (launch_.placement == Placement::OrphanedJob) runOrphanedJob(fds, argv.data(), envp.data());
  if (isJob()) runStandInShell(slave, fds, argv.data(), envp.data());
  placeDescriptors(fds.input, fds.output, fds.error);
  enterProgramConditions(launch_);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// A job whose process group has no member with a parent in this session: its first process
// starts the program and goes. The shell keeps the terminal until it is killed.
void Session::runOrphanedJob(const Descriptors& fds, char** argv, char** envp) {
  const pid_t leader = fork();
  if (leader == 0) {
    setpgid(0, 0);
    const pid_t program = fork();
    if (program == 0) {
      while (getppid() == leader) usleep(1000);
      writeTaggedNumber(fds.error, jobPidTag, static_cast<unsigned>(getpid()));
      placeDescriptors(fds.input, fds.output, fds.error);
      enterProgramConditions(launch_);
      execve(argv[0], argv, envp);
      _exit(127);
    }
    _exit(0);
  }
  while (waitpid(leader, nullptr, 0) < 0 && errno == EINTR) {
  }
  for (;;) pause();
}

// Keeps the terminal open, as a shell does, puts the program into a process group of its
// own and waits for it; for a background job, SIGUSR1 is its `fg`. The program's wait status
// goes to the session on standard error's pipe, which the program shares, so it comes last.
void Session::runStandInShell(int slave, const Descriptors& fds, char** argv, char** envp) {
  struct sigaction foreground {};
  foreground.sa_handler = askForForeground;
  sigemptyset(&foreground.sa_mask);
  sigaction(SIGUSR1, &foreground, nullptr);  // no SA_RESTART: the wait below returns
  const pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);
    if (launch_.placement == Placement::ForegroundJob) {
      std::signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(slave, getpid());
      std::signal(SIGTTOU, SIG_DFL);
    }
    placeDescriptors(fds.input, fds.output, fds.error);
    enterProgramConditions(launch_);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  setpgid(program, program);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal over from the background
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

Session::~Session() {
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
  for (const int fd : {master_, errorPipe_, outputPipe_, otherTerminal_, shellSide_}) {
    if (fd >= 0) close(fd);
  }
}

bool Session::isJob() const {
  return launch_.placement == Placement::ForegroundJob ||
         launch_.placement == Placement::BackgroundJob ||
         launch_.placement == Placement::OrphanedJob;
}

void Session::bringToForeground() {
  if (launch_.placement == Placement::BackgroundJob) kill(pid_, SIGUSR1);
}

void Session::type(std::string_view bytes) {
  if (!masterClosed_ && !hungUp_) writeAll(master_, bytes);
}

void Session::typeOnOtherTerminal(std::string_view bytes) {
  if (otherTerminal_ >= 0) writeAll(otherTerminal_, bytes);
}

void Session::sendSignal(int signal) {
  if (exitStatus_) return;
  if (!isJob()) {
    kill(pid_, signal);
  } else if (const pid_t program = programPid(); program > 0) {
    kill(-program, signal);
  }
}

pid_t Session::programPid() const {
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

bool Session::lowerLimit(int resource, rlim_t value) {
  const rlimit lowered{value, value};
  const pid_t program = programPid();
  return program > 0 &&
         prlimit(program, static_cast<__rlimit_resource>(resource), &lowered, nullptr) == 0;
}

void Session::hangUp() {
  if (hungUp_) return;
  close(master_);
  master_ = -1;
  hungUp_ = true;
}

void Session::writeAsAnotherProgram(std::string_view bytes) {
  const int terminal = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) fail("open the terminal's side");
  writeAll(terminal, bytes);
  close(terminal);
}

void Session::changeSettings(const termios& settings) {
  if (tcsetattr(master_, TCSANOW, &settings) != 0) fail("tcsetattr");
}

void Session::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

termios Session::settingsNow() const {
  termios settings{};
  if (master_ < 0 || tcgetattr(master_, &settings) != 0) fail("tcgetattr");
  return settings;
}

// A line not yet ended is not readable in canonical mode: the shell's side is read, for a
// moment, byte by byte as it stands, which keeps what the line discipline holds.
std::string Session::leftForTheShell() {
  if (shellSide_ < 0) fail("leftForTheShell without Launch::shellAfterwards");
  termios settings{};
  if (tcgetattr(shellSide_, &settings) != 0) fail("tcgetattr");
  termios asItStands = settings;
  asItStands.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  asItStands.c_cc[VMIN] = 0;
  asItStands.c_cc[VTIME] = 0;
  tcsetattr(shellSide_, TCSANOW, &asItStands);
  std::string left;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(shellSide_, buffer.data(), buffer.size());
    if (got > 0) {
      left.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  tcsetattr(shellSide_, TCSANOW, &settings);
  return left;
}

// ---------------------------------------------------------------------------------------------
// Reading.

std::size_t Session::readTerminal(std::chrono::milliseconds timeout) {
  if (masterClosed_ || hungUp_) return 0;
  pollfd pfd{master_, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&pfd, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return 0;
  std::array<char, 65536> buffer{};
  const ssize_t got = read(master_, buffer.data(), buffer.size());
  lastRead_ = Clock::now();
  if (got > 0) {
    takeTerminalBytes(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    return static_cast<std::size_t>(got);
  }
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // EIO: nobody has the program's side open. Once the program has ended that is for
    // good; before, it may still open it again as /dev/tty, so look again shortly.
    if (exitStatus_) {
      masterClosed_ = true;
    } else {
      masterRestsUntil_ = Clock::now() + 5ms;
    }
  }
  return 0;
}

void Session::takeTerminalBytes(std::string_view bytes) {
  transcript_.append(bytes);
  if (onTerminalOutput) onTerminalOutput(bytes);
  if (launch_.replies) answerQueries();
}

void Session::readPipe(int& fd, std::string& into, std::size_t limit) {
  std::array<char, 4096> buffer{};
  const std::size_t wanted = std::min(limit - std::min(limit, into.size()), buffer.size());
  const ssize_t got = wanted > 0 ? read(fd, buffer.data(), wanted) : 0;
  if (got > 0) into.append(buffer.data(), static_cast<std::size_t>(got));
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // At its end, or a reader that has what it wanted and goes away.
  if (got <= 0 || into.size() >= limit) {
    close(fd);
    fd = -1;
  }
}

void Session::readOtherTerminal() {
  std::array<char, 4096> buffer{};
  const ssize_t got = read(otherTerminal_, buffer.data(), buffer.size());
  if (got > 0) {
    otherTerminalRead_.append(buffer.data(), static_cast<std::size_t>(got));
  } else if ((got == 0 || (errno != EINTR && errno != EAGAIN)) && exitStatus_) {
    // EIO: nobody has the program's side open any more; for good once the program ended.
    close(otherTerminal_);
    otherTerminal_ = -1;
  }
}

bool Session::pump(std::chrono::milliseconds timeout) {
  const bool masterResting = Clock::now() < masterRestsUntil_;
  const bool readMaster = !masterClosed_ && !hungUp_ && !masterResting && !readingStopped_;
  std::array<pollfd, 4> fds{{{readMaster ? master_ : -1, POLLIN, 0},
                             {errorPipe_, POLLIN, 0},
                             {outputPipe_, POLLIN, 0},
                             {otherTerminal_, POLLIN, 0}}};
  if (masterResting) timeout = std::min(timeout, 5ms);
  const bool anyOpen =
      std::any_of(fds.begin(), fds.end(), [](const pollfd& p) { return p.fd >= 0; });
  if (!anyOpen) {
    if (masterResting || readingStopped_) std::this_thread::sleep_for(timeout);
    return false;
  }
  // A descriptor of -1 is passed over.
  if (poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) return false;
  auto ready = [&](std::size_t i) {
    return fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  };
  const std::size_t before =
      transcript_.size() + standardError_.size() + pipeRead_.size() + otherTerminalRead_.size();
  if (ready(0)) readTerminal(0ms);
  if (ready(1)) readPipe(errorPipe_, standardError_, std::string::npos);
  if (ready(2))
    readPipe(outputPipe_, pipeRead_, launch_.pipeReaderBytes.value_or(std::string::npos));
  if (ready(3)) readOtherTerminal();
  return transcript_.size() + standardError_.size() + pipeRead_.size() + otherTerminalRead_.size() >
         before;
}

// Answers the start-up queries, as far as this terminal answers them; a query split across
// reads is answered once it is whole.
void Session::answerQueries() {
  struct Query {
    std::string_view text;
    bool answered;
  };
  const TerminalReplies& replies = *launch_.replies;
  const std::array queries = {Query{colorQuery, replies.colorReport.has_value()},
                              Query{attributesQuery, replies.deviceAttributes},
                              Query{protocolQuery, replies.keyboardProtocol}};
  while (answeredUpTo_ < transcript_.size()) {
    const std::size_t escape = transcript_.find('\x1b', answeredUpTo_);
    if (escape == std::string::npos) {
      answeredUpTo_ = transcript_.size();
      return;
    }
    const std::string_view rest = std::string_view(transcript_).substr(escape);
    const auto query = std::find_if(queries.begin(), queries.end(),
                                    [&](const Query& q) { return rest.starts_with(q.text); });
    if (query == queries.end()) {
      const bool partial = std::any_of(queries.begin(), queries.end(),
                                       [&](const Query& q) { return q.text.starts_with(rest); });
      if (partial) {
        answeredUpTo_ = escape;
        return;
      }
      answeredUpTo_ = escape + 1;
      continue;
    }
    ++queriesSeen_;
    if (query->text == attributesQuery) attributesAsked_ = true;
    answeredUpTo_ = escape + query->text.size();
    if (!query->answered) continue;
    if (query->text == colorQuery) {
      type(*replies.colorReport);
    } else if (query->text == attributesQuery) {
      type("\x1b[?62;22c");  // a VT220-class terminal
    } else {
      type("\x1b[?0u");
    }
  }
}

// The program is the session's own child now; once it has ended the shell goes too.
void Session::reapOrphanedJob() {
  const pid_t program = programPid();
  int status = 0;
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
}

void Session::reapIfEnded(bool block) {
  if (exitStatus_ || pid_ <= 0) return;
  if (launch_.placement == Placement::OrphanedJob) {
    reapOrphanedJob();
    return;
  }
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = wait4(pid_, &status, block ? 0 : WNOHANG, &usage_);
  } while (reaped < 0 && errno == EINTR);
  if (reaped != pid_) return;
  if (!isJob()) {
    exitStatus_ = ExitStatus::fromWaitStatus(status);
    takeLastOutput();
    return;
  }
  // The shell's report is the last line on standard error, whose writers have all gone now.
  for (int round = 0; round < 400 && errorPipe_ >= 0; ++round) pump(10ms);
  const std::size_t tag = standardError_.rfind(jobStatusTag);
  if (tag == std::string::npos) {
    exitStatus_ = ExitStatus{};  // neither exited nor signalled: the shell did not report
    return;
  }
  const int programStatus = std::atoi(standardError_.c_str() + tag + jobStatusTag.size());
  standardError_.erase(tag);
  exitStatus_ = ExitStatus::fromWaitStatus(programStatus);
  takeLastOutput();
}

// With the shell's side kept open, the terminal's side does not tell when the program's output
// has all been read: it is whatever comes within a moment of its end.
void Session::takeLastOutput() {
  if (shellSide_ < 0) return;
  while (readTerminal(20ms) > 0) {
  }
}

bool Session::finished() const {
  // With the shell's side kept open the terminal's side never reads its end: the program has
  // written all it will once it has ended, and reapIfEnded took that in.
  const bool terminalDone = masterClosed_ || hungUp_ || shellSide_ >= 0;
  return exitStatus_ && terminalDone && errorPipe_ < 0 && outputPipe_ < 0 && otherTerminal_ < 0;
}

void Session::takeOutput() {
  while (pump(0ms)) {
  }
  reapIfEnded();
}

bool Session::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (finished() || Clock::now() >= deadline) return false;
    pump(std::min(std::chrono::milliseconds(millisecondsUntil(deadline)), 50ms));
    reapIfEnded();
  }
}

std::optional<ExitStatus> Session::waitForExit(std::chrono::milliseconds timeout) {
  waitUntil([] { return false; }, timeout);
  return finished() ? exitStatus_ : std::nullopt;
}

std::string Session::readUntilQuiet(std::chrono::milliseconds quiet) {
  const std::size_t start = transcript_.size();
  while (readTerminal(quiet) > 0) {
  }
  return transcript_.substr(start);
}

bool Session::readExactly(std::size_t count, Clock::time_point& lastByte,
                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t got = 0;
  while (got < count) {
    const std::size_t n = readTerminal(std::chrono::milliseconds(millisecondsUntil(deadline) + 1));
    if (n == 0) return false;
    lastByte = lastRead_;
    got += n;
  }
  return got == count;
}

const rusage& Session::reap() {
  reapIfEnded(true);
  return usage_;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The state letter of /proc/<pid>/stat, or 0 when the process is gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(") ");
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '\0';
}

}  // namespace

bool isStopped(pid_t pid) {
  const char state = processState(pid);
  return state == 'T' || state == 't';
}

bool hasEnded(pid_t pid) {
  const char state = processState(pid);
  return state == '\0' || state == 'Z' || state == 'X';
}

namespace {

// The system call the process sleeps in, and its first arguments: for poll the descriptors,
// their number and the timeout.
struct SleepingCall {
  long number = -1;
  std::string descriptors;
  std::string count;
  std::string timeout;
};

SleepingCall sleepingCall(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  SleepingCall sleeping;
  if (!(call >> sleeping.number >> sleeping.descriptors >> sleeping.count >> sleeping.timeout)) {
    return {};
  }
  return sleeping;
}

bool pollsWithoutTimeout(const SleepingCall& call) {
  return call.number == SYS_poll && call.timeout.ends_with("ffffffff");
}

}  // namespace

bool isBlockedWriting(pid_t pid) {
  const SleepingCall call = sleepingCall(pid);
  return pollsWithoutTimeout(call) && call.count == "0x1";
}

bool waitsWithoutDeadline(pid_t pid) {
  const SleepingCall call = sleepingCall(pid);
  return pollsWithoutTimeout(call) && call.count != "0x1";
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

}  // namespace veldran::pty
