#include "platform/linux/Signals.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>
#include <string_view>
#include <typeinfo>

#include "platform/linux/ConsoleKeys.h"

namespace veldran::platform {
namespace {

// The terminal is given back this long after a signal that ends or stops the program, whatever
// the console is doing.
constexpr long giveBackDeadlineNs = 250'000'000;
// An ending in order that has given the terminal back may still finish the printer's job,
// which has five seconds for it; after this much more the process ends anyway.
constexpr long printerAllowanceSeconds = 6;

// Marks the deadline's own timer among the SIGALRMs, which kill may send as well.
constexpr int deadlineCookie = 0x766c;

constexpr std::array crashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array stopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
// Every signal whose default action ends the process and that is not a crash; the real-time
// signals are added when the set is made.
constexpr std::array endSignals = {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                   SIGPROF, SIGXCPU, SIGPWR,  SIGSYS,  SIGTRAP, SIGIO,   SIGSTKFLT};

// Everything a handler touches is prepared beforehand and read with lock-free atomics.
struct TerminalRestore {
  std::atomic<int> fd{-1};
  termios original{};
  termios raw{};
  std::atomic<bool> kitty{false};
  std::atomic<bool> modes{true};
  std::atomic<int> row{1};
  std::atomic<int> column{1};
};
TerminalRestore restore;

// Redirected input read ahead from a file, set back before a signal ends the process.
struct InputRestore {
  std::atomic<int> fd{-1};
  std::atomic<const std::atomic<off_t>*> offset{nullptr};
};
InputRestore inputRestore;
std::atomic<bool> givenBackBySignal{false};
std::atomic<bool> takenAgainBySignal{false};

int loopSignalFd = -1;
int pipeRead = -1;
int pipeWrite = -1;
timer_t deadlineTimer{};

std::atomic<int> pendingEnd{0};
std::atomic<bool> pendingStop{false};
std::atomic<bool> deadlineRunning{false};
std::atomic<bool> orderedEnding{false};
std::atomic<bool> allowanceGiven{false};

// The signals a parent may leave ignored or blocked on purpose: nohup ignores the hang-up, a
// shell without job control ignores interrupt and quit for its background jobs, and a trap may
// ignore terminate. Those stay as the parent left them: neither a handler nor the loop takes
// them, and a blocked one stays blocked.
constexpr std::array inheritableChoices = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The mask the process started with, before the loop's signals were blocked.
sigset_t parentMask;

bool leftAloneByParent(int signal) {
  if (std::ranges::find(inheritableChoices, signal) == inheritableChoices.end()) return false;
  if (sigismember(&parentMask, signal) == 1) return true;
  struct sigaction inherited {};
  return sigaction(signal, nullptr, &inherited) == 0 && (inherited.sa_flags & SA_SIGINFO) == 0 &&
         inherited.sa_handler == SIG_IGN;
}

sigset_t loopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGWINCH, SIGCONT}) {
    if (!leftAloneByParent(signal)) sigaddset(&set, signal);
  }
  return set;
}

// The guards' own signals, whatever the parent left: the deadline's timer and the crash
// signals. A parent that blocked one would switch the guard off, and a crash signal that the
// kernel finds blocked ends the process without the handler.
void unblockGuards() {
  sigset_t guards;
  sigemptyset(&guards);
  sigaddset(&guards, SIGALRM);
  for (const int signal : crashSignals) sigaddset(&guards, signal);
  sigprocmask(SIG_UNBLOCK, &guards, nullptr);
}

bool isStopSignal(int signal) {
  return std::ranges::find(stopSignals, signal) != stopSignals.end();
}

template <typename Each>
void forEachRequestSignal(Each each) {
  for (const int signal : stopSignals) each(signal);
  for (const int signal : endSignals) {
    if (!leftAloneByParent(signal)) each(signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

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

// Gives the terminal back with async-signal-safe calls. With discardOutput, what the terminal
// has not taken yet is thrown away first and a sequence cut short is cancelled, so that the
// restoring bytes fit into a terminal that stopped reading. The descriptor never blocks.
bool giveBackFromHandler(bool discardOutput) {
  // The keymap is the whole console's: given back first, whatever the terminal does.
  giveConsoleKeysBackForStop();
  const int fd = restore.fd.load();
  if (fd < 0) return false;
  if (discardOutput) tcflush(fd, TCOFLUSH);
  if (!restore.modes.load()) {
    tcsetattr(fd, TCSANOW, &restore.original);
    return true;
  }
  char buffer[96];
  std::size_t length = 0;
  if (discardOutput) buffer[length++] = '\x18';
  appendText(buffer, length, "\x1b[");
  length += formatSmall(buffer + length, restore.row.load());
  buffer[length++] = ';';
  length += formatSmall(buffer + length, restore.column.load());
  appendText(buffer, length, "H\x1b[0m\x1b[?7h\x1b[?25h");
  if (restore.kitty.load()) appendText(buffer, length, "\x1b[<u");
  appendText(buffer, length, "\r\n");
  [[maybe_unused]] const ssize_t written = write(fd, buffer, length);
  tcsetattr(fd, TCSANOW, &restore.original);
  return true;
}

void takeAgainFromHandler() {
  const int fd = restore.fd.load();
  if (fd < 0) return;
  // Whoever had the terminal meanwhile may have changed its modes.
  tcgetattr(fd, &restore.original);
  tcsetattr(fd, TCSANOW, &restore.raw);
  takeConsoleKeysAgain();
  takenAgainBySignal.store(true);
  if (!restore.modes.load()) return;
  char buffer[32];
  std::size_t length = 0;
  appendText(buffer, length, "\x1b[?25l\x1b[?7l");
  if (restore.kitty.load()) appendText(buffer, length, "\x1b[>31u");
  [[maybe_unused]] const ssize_t written = write(fd, buffer, length);
}

void startTimer(long seconds, long nanoseconds) {
  itimerspec when{};
  when.it_value.tv_sec = seconds;
  when.it_value.tv_nsec = nanoseconds;
  timer_settime(deadlineTimer, 0, &when, nullptr);
}

void startDeadline() {
  if (deadlineRunning.exchange(true)) return;
  startTimer(0, giveBackDeadlineNs);
}

void stopDeadline() {
  deadlineRunning.store(false);
  startTimer(0, 0);
}

// The console did not give the terminal back in time.
void onDeadline() {
  deadlineRunning.store(false);
  if (const int signal = pendingEnd.load(); signal != 0) {
    if (giveBackFromHandler(true)) {
      restore.fd.store(-1);
      givenBackBySignal.store(true);
    }
    if (orderedEnding.load() && !allowanceGiven.exchange(true)) {
      deadlineRunning.store(true);
      startTimer(printerAllowanceSeconds, 0);
      return;
    }
    endBySignal(signal);
  }
  if (pendingStop.exchange(false)) {
    const bool wasOurs = giveBackFromHandler(true);
    kill(getpid(), SIGSTOP);
    if (wasOurs) takeAgainFromHandler();
  }
}

void noteRequest(int signal) {
  if (isStopSignal(signal)) {
    pendingStop.store(true);
  } else {
    int none = 0;
    pendingEnd.compare_exchange_strong(none, signal);  // the first one decides
  }
  startDeadline();
  const auto number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(pipeWrite, &number, 1);
}

void requestHandler(int signal, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  if (signal == SIGALRM && info->si_code == SI_TIMER &&
      info->si_value.sival_int == deadlineCookie) {
    onDeadline();
  } else {
    noteRequest(signal);
  }
  errno = savedErrno;
}

void crashHandler(int signal) {
  // A crash cannot wait for a terminal that stopped reading: what it has not taken is dropped,
  // as at the deadline, so that the restoring bytes reach it.
  giveBackFromHandler(true);
  // The handler was reset to the default on entry; raising again ends the process with the
  // signal, core dump and all.
  raise(signal);
}

// Memory that cannot be had, wherever the program stands, ends it as a start that cannot go
// on ends: the terminal given back, one line on standard error, status 1; not an abort with a
// core file. Nothing here allocates. An allocation failure that could not even make its
// exception comes here without one, with errno telling. Anything else is a fault of the
// program and takes the crash path.
[[noreturn]] void onTerminate() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  const bool outOfMemory = type != nullptr ? *type == typeid(std::bad_alloc) ||
                                                 *type == typeid(std::bad_array_new_length)
                                           : errno == ENOMEM;
  if (!outOfMemory) std::abort();
  giveBackFromHandler(false);
  constexpr std::string_view line = "veldran: out of memory\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  _exit(EXIT_FAILURE);
}

void installCrashHandlers() {
  std::set_terminate(onTerminate);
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

void installRequestHandlers() {
  struct sigaction action {};
  action.sa_sigaction = requestHandler;
  // One handler at a time: a second request waits until the first is noted.
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  forEachRequestSignal([&](int signal) { sigaddset(&action.sa_mask, signal); });
  forEachRequestSignal([&](int signal) { sigaction(signal, &action, nullptr); });
}

bool makeDeadlineTimer() {
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  event.sigev_value.sival_int = deadlineCookie;
  return timer_create(CLOCK_MONOTONIC, &event, &deadlineTimer) == 0;
}

}  // namespace

std::string_view setUpSignals() {
  sigprocmask(SIG_BLOCK, nullptr, &parentMask);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const sigset_t loopSet = loopSignalSet();
  sigprocmask(SIG_BLOCK, &loopSet, nullptr);
  loopSignalFd = signalfd(-1, &loopSet, SFD_CLOEXEC | SFD_NONBLOCK);
  std::array<int, 2> pipeEnds{-1, -1};
  const bool piped = loopSignalFd >= 0 && pipe2(pipeEnds.data(), O_CLOEXEC | O_NONBLOCK) == 0;
  const bool timed = piped && makeDeadlineTimer();
  if (!timed) {
    // Nothing is left blocked with nobody to read it.
    const int error = errno;
    const std::string_view failed = loopSignalFd < 0 ? "signalfd"
                                    : !piped         ? "pipe"
                                                     : "timer_create";
    if (loopSignalFd >= 0) close(loopSignalFd);
    if (piped) {
      close(pipeEnds[0]);
      close(pipeEnds[1]);
    }
    loopSignalFd = -1;
    sigprocmask(SIG_UNBLOCK, &loopSet, nullptr);
    errno = error;
    return failed;
  }
  pipeRead = pipeEnds[0];
  pipeWrite = pipeEnds[1];
  installRequestHandlers();
  installCrashHandlers();
  unblockGuards();
  return {};
}

void armTerminalRestore(int terminalFd, const termios& original, const termios& raw,
                        bool kittyKeyboard, bool modes) {
  restore.fd.store(-1);
  restore.original = original;
  restore.raw = raw;
  restore.kitty.store(kittyKeyboard);
  restore.modes.store(modes);
  restore.fd.store(terminalFd);
}

void setRestoreCursor(int row, int column) {
  restore.row.store(row);
  restore.column.store(column);
}

void disarmTerminalRestore() {
  restore.fd.store(-1);
}

// The timer runs on the monotonic clock, which is the steady clock's.
void stretchGiveBackDeadline(std::chrono::steady_clock::time_point waitEnds) {
  if (!deadlineRunning.load() || allowanceGiven.load()) return;
  const auto due = (waitEnds + std::chrono::nanoseconds(giveBackDeadlineNs)).time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(due);
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(seconds.count());
  when.it_value.tv_nsec = static_cast<long>((due - seconds).count());
  itimerspec left{};
  timespec now{};
  if (timer_gettime(deadlineTimer, &left) != 0 || clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    return;
  }
  // Only ever later: a deadline that has fired, or falls due after the wait, stays as it is.
  const auto leftNs =
      std::chrono::seconds(left.it_value.tv_sec) + std::chrono::nanoseconds(left.it_value.tv_nsec);
  if (leftNs == std::chrono::nanoseconds::zero()) return;
  const auto fires =
      std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + leftNs;
  if (fires >= due) return;
  timer_settime(deadlineTimer, TIMER_ABSTIME, &when, nullptr);
}

bool terminalGivenBackBySignal() {
  return givenBackBySignal.load();
}

bool terminalTakenAgainBySignal() {
  return takenAgainBySignal.exchange(false);
}

int signalFd() {
  return loopSignalFd;
}

int signalPipe() {
  return pipeRead;
}

SignalsTaken takeSignals() {
  SignalsTaken taken;
  signalfd_siginfo info{};
  while (loopSignalFd >= 0 && read(loopSignalFd, &info, sizeof info) == sizeof info) {
    switch (info.ssi_signo) {
      case SIGINT:
        taken.interrupt = true;
        break;
      case SIGWINCH:
        taken.resized = true;
        break;
      case SIGCONT:
        taken.continued = true;
        break;
      default:
        break;
    }
  }
  return taken;
}

void drainSignalPipe() {
  std::array<unsigned char, 64> numbers{};
  while (pipeRead >= 0 && read(pipeRead, numbers.data(), numbers.size()) > 0) {
  }
}

int endRequest() {
  return pendingEnd.load();
}

void endingInOrder() {
  orderedEnding.store(true);
}

bool stopRequested() {
  return pendingStop.load();
}

bool takeStopRequest() {
  if (!pendingStop.exchange(false)) return false;
  if (pendingEnd.load() == 0) stopDeadline();
  return true;
}

void armInputRestore(int inputFd, const std::atomic<off_t>& unusedOffset) {
  inputRestore.offset.store(&unusedOffset);
  inputRestore.fd.store(inputFd);
}

void endBySignal(int signal) {
  // The input's unused bytes are the next reader's, whichever way the signal came here.
  const std::atomic<off_t>* unused = inputRestore.offset.load();
  if (const int fd = inputRestore.fd.load(); fd >= 0 && unused != nullptr) {
    if (const off_t offset = unused->load(std::memory_order_relaxed); offset >= 0) {
      lseek(fd, offset, SEEK_SET);
    }
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action ends the process
}

}  // namespace veldran::platform
