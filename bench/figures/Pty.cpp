#include "figures/Pty.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace veldran::bench {

using pty::writeAll;

namespace {

constexpr std::string_view cursorQuery = "\x1b[6n";
constexpr std::string_view attributesQuery = "\x1b[c";
constexpr std::string_view cursorReply = "\x1b[1;1R";
constexpr std::string_view attributesReply = "\x1b[?62;22c";

int millisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left) + 1;
}
}  // namespace

std::size_t ScreenStream::total() const {
  std::size_t bytes = startQueries.size();
  for (const std::string& screen : screens) bytes += screen.size();
  return bytes;
}

PtySession::PtySession(const Command& command) {
  // Everything the program's process needs is made before fork: it only calls exec.
  std::vector<std::string> environment = pty::environmentWith(command.environment);
  std::vector<std::string> arguments = command.argv;
  std::vector<char*> envp = pty::pointersTo(environment);
  std::vector<char*> argv = pty::pointersTo(arguments);
  startTime_ = Clock::now();
  const pty::PseudoTerminal terminal = pty::openPseudoTerminal(25, 80);
  if (terminal.master < 0) return;
  master_ = terminal.master;
  pid_ = fork();
  if (pid_ == 0) {
    pty::startSession(terminal.slave);
    pty::useAsStandardStreams(terminal.slave);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(terminal.slave);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtySession::answerStartQueries(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  bool cursorAnswered = false;
  while (Clock::now() < deadline) {
    if (!cursorAnswered && transcript_.find(cursorQuery) != std::string::npos) {
      writeAll(master_, cursorReply);
      cursorAnswered = true;
    }
    if (transcript_.find(attributesQuery) != std::string::npos) {
      writeAll(master_, attributesReply);
      return true;
    }
    pollfd pfd{master_, POLLIN, 0};
    if (poll(&pfd, 1, millisecondsUntil(deadline)) <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;
    transcript_.append(buffer, static_cast<std::size_t>(count));
  }
  return false;
}

std::string PtySession::readUntilQuiet(std::chrono::milliseconds quiet) {
  std::string bytes;
  for (;;) {
    pollfd pfd{master_, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(quiet.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[65536];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) break;  // the program closed the terminal
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  transcript_.append(bytes);
  return bytes;
}

bool PtySession::readExactly(std::size_t count, Clock::time_point& lastByte,
                             std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t got = 0;
  char buffer[65536];
  while (got < count) {
    pollfd pfd{master_, POLLIN, 0};
    const int ready = poll(&pfd, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    lastByte = Clock::now();
    got += static_cast<std::size_t>(n);
    transcript_.append(buffer, static_cast<std::size_t>(n));
  }
  return got == count;
}

void PtySession::type(char key) const {
  writeAll(master_, std::string_view(&key, 1));
}

void PtySession::type(std::string_view keys) const {
  writeAll(master_, keys);
}

rusage PtySession::finish() {
  readUntilQuiet(std::chrono::seconds(5));
  rusage usage{};
  if (pid_ > 0 && !reaped_) {
    int status = 0;
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  return usage;
}

std::optional<ScreenStream> recordScreens(const Command& command, bool answersQueries,
                                          std::string_view keys, std::chrono::milliseconds quiet) {
  PtySession session(command);
  if (!session.started()) return std::nullopt;
  ScreenStream stream;
  if (answersQueries) {
    if (!session.answerStartQueries()) return std::nullopt;
    stream.startQueries = session.transcript();
  }
  stream.screens.push_back(session.readUntilQuiet(quiet));
  for (const char key : keys) {
    session.type(key);
    stream.screens.push_back(session.readUntilQuiet(quiet));
  }
  session.finish();
  // Whatever came after the last quiet period belongs to the ending.
  const std::size_t seen = stream.total();
  if (session.transcript().size() > seen) stream.screens.back().append(session.transcript(), seen);
  return stream;
}

}  // namespace veldran::bench
