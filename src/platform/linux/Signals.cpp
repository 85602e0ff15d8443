#include "platform/linux/Signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace veldran::platform {
namespace {

constexpr std::array requestSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                       SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::array crashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

sigset_t requestSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : requestSignals) sigaddset(&set, signal);
  return set;
}

// Everything the crash handler touches is prepared beforehand and read with plain loads.
struct CrashRestore {
  std::atomic<int> fd{-1};
  termios original{};
  std::atomic<bool> kitty{false};
  std::atomic<bool> modes{true};
  std::atomic<int> row{1};
  std::atomic<int> column{1};
};
CrashRestore crashRestore;

// Writes a number without any library call that might allocate.
std::size_t formatSmall(char* out, int value) {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < sizeof digits);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

void appendText(char* buffer, std::size_t& length, const char* text) {
  for (; *text != '\0'; ++text) buffer[length++] = *text;
}

void restoreTerminalFromHandler() {
  const int fd = crashRestore.fd.load(std::memory_order_relaxed);
  if (fd < 0) return;
  if (!crashRestore.modes.load(std::memory_order_relaxed)) {
    tcsetattr(fd, TCSANOW, &crashRestore.original);
    return;
  }
  char buffer[96];
  std::size_t length = 0;
  appendText(buffer, length, "\x1b[");
  length += formatSmall(buffer + length, crashRestore.row.load(std::memory_order_relaxed));
  buffer[length++] = ';';
  length += formatSmall(buffer + length, crashRestore.column.load(std::memory_order_relaxed));
  appendText(buffer, length, "H\x1b[0m\x1b[?7h\x1b[?25h");
  if (crashRestore.kitty.load(std::memory_order_relaxed)) appendText(buffer, length, "\x1b[<u");
  appendText(buffer, length, "\r\n");
  [[maybe_unused]] const ssize_t written = write(fd, buffer, length);
  tcsetattr(fd, TCSANOW, &crashRestore.original);
}

void crashHandler(int signal) {
  restoreTerminalFromHandler();
  // The handler was reset to the default on entry; raising again ends the process with the
  // signal, core dump and all.
  raise(signal);
}

}  // namespace

void blockRequestSignals() {
  const sigset_t set = requestSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void installCrashHandlers() {
  static std::array<char, std::size_t{64} * 1024> alternateStack{};
  stack_t stack{};
  stack.ss_sp = alternateStack.data();
  stack.ss_size = alternateStack.size();
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = crashHandler;
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : crashSignals) sigaction(signal, &action, nullptr);
}

void armCrashRestore(int terminalFd, const termios& original, bool kittyKeyboard, bool modes) {
  crashRestore.original = original;
  crashRestore.kitty.store(kittyKeyboard);
  crashRestore.modes.store(modes);
  crashRestore.fd.store(terminalFd);
}

void setCrashRestoreCursor(int row, int column) {
  crashRestore.row.store(row, std::memory_order_relaxed);
  crashRestore.column.store(column, std::memory_order_relaxed);
}

void disarmCrashRestore() {
  crashRestore.fd.store(-1);
}

SignalWatcher::SignalWatcher(SignalHandlers handlers) : handlers_(std::move(handlers)) {
  const sigset_t set = requestSignalSet();
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { run(); });
}

SignalWatcher::~SignalWatcher() {
  stop();
  if (signalFd_ >= 0) close(signalFd_);
  if (stopFd_ >= 0) close(stopFd_);
}

void SignalWatcher::stop() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
  thread_.join();
}

void SignalWatcher::run() {
  std::array<pollfd, 2> fds = {{{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;  // interrupted: wait again
    if ((fds[1].revents & POLLIN) != 0) return;
    signalfd_siginfo info{};
    if (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      handle(static_cast<int>(info.ssi_signo));
    }
  }
}

void SignalWatcher::handle(int signal) const {
  switch (signal) {
    case SIGINT:
      if (handlers_.interrupt) handlers_.interrupt();
      return;
    case SIGWINCH:
      if (handlers_.resized) handlers_.resized();
      return;
    case SIGTSTP:
      if (handlers_.suspend) handlers_.suspend();
      // The stop reaches this thread only after another one has taken it, so this thread may
      // run on for a moment: the terminal is taken again on the SIGCONT that continues us.
      kill(getpid(), SIGSTOP);
      return;
    case SIGCONT:
      if (handlers_.resume) handlers_.resume();
      return;
    default: {
      // Terminate, hang-up and quit: give the terminal back, then let the signal end us.
      if (handlers_.terminate) handlers_.terminate();
      std::signal(signal, SIG_DFL);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, signal);
      pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
      raise(signal);
      _exit(128 + signal);  // not reached: the default action ends the process
    }
  }
}

}  // namespace veldran::platform
