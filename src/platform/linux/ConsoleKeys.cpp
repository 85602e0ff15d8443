#include "platform/linux/ConsoleKeys.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace veldran::platform {
namespace {

// The kernel's key numbers of the PC keys it maps to others.
constexpr std::uint8_t numLockKey = 69;
constexpr std::uint8_t scrollLockKey = 70;
constexpr std::uint8_t printScreenKey = 99;
constexpr std::uint8_t pauseKey = 119;

// The strings the keys are given, in the order of their slots.
enum class Slot : std::uint8_t { Pause, CtrlPause, CtrlPrint, CtrlNumLock, CtrlScroll };
constexpr std::array<std::string_view, 5> slotStrings = {
    "\x1b[57362u", "\x1b[57362;5u", "\x1b[57361;5u", "\x1b[57360;5u", "\x1b[57359;5u"};

// A keymap table is the keys with one set of modifiers held, numbered by their bits.
constexpr bool holdsCtrl(int table) {
  return (table & ((1 << KG_CTRL) | (1 << KG_CTRLL) | (1 << KG_CTRLR))) != 0;
}

struct EntryChange {
  std::uint8_t table;
  std::uint8_t key;
  std::uint16_t original;
  std::uint16_t ours;
};

constexpr std::size_t watchedKeys = 4;
constexpr std::size_t mostChanges = std::size_t{MAX_NR_KEYMAPS} * watchedKeys;

// Made before the keys are taken and read by the signal handlers, which only restore and take
// again what is here.
struct Takeover {
  std::atomic<int> fd{-1};
  std::atomic<bool> ours{false};
  std::array<std::uint8_t, slotStrings.size()> slots{};
  std::array<EntryChange, mostChanges> changes{};
  std::size_t changeCount = 0;
  std::atomic<int> guardianPipe{-1};
};
Takeover takeover;

bool setEntry(int fd, std::uint8_t table, std::uint8_t key, std::uint16_t value) {
  kbentry entry{table, key, value};
  return ioctl(fd, KDSKBENT, &entry) == 0;
}

bool setString(int fd, std::uint8_t slot, std::string_view text) {
  kbsentry entry{};
  entry.kb_func = slot;
  if (!text.empty()) std::memcpy(entry.kb_string, text.data(), text.size());
  return ioctl(fd, KDSKBSENT, &entry) == 0;
}

// What the key gives with the table's modifiers while the program has the keys; its own
// entry where it stays as it is.
std::uint16_t ourEntry(const Takeover& plan, int table, std::uint8_t key, std::uint16_t original) {
  const auto string = [&](Slot slot) {
    return static_cast<std::uint16_t>(K(KT_FN, plan.slots[static_cast<std::size_t>(slot)]));
  };
  const bool ctrl = holdsCtrl(table);
  switch (key) {
    case pauseKey:
      return string(ctrl ? Slot::CtrlPause : Slot::Pause);
    case printScreenKey:
      return ctrl ? string(Slot::CtrlPrint) : static_cast<std::uint16_t>(K_HOLE);
    case numLockKey:
      return ctrl ? string(Slot::CtrlNumLock) : original;
    case scrollLockKey:
      return ctrl ? string(Slot::CtrlScroll) : static_cast<std::uint16_t>(K_HOLE);
    default:
      return original;
  }
}

// Function-key slots whose strings are empty, from the last down: no key the console's
// keymap gives types anything through them.
bool findEmptySlots(int fd, Takeover& plan) {
  std::size_t found = 0;
  for (int slot = MAX_NR_FUNC - 1; slot >= 0 && found < plan.slots.size(); --slot) {
    kbsentry entry{};
    entry.kb_func = static_cast<std::uint8_t>(slot);
    if (ioctl(fd, KDGKBSENT, &entry) != 0) return false;
    if (entry.kb_string[0] == 0) plan.slots[found++] = static_cast<std::uint8_t>(slot);
  }
  return found == plan.slots.size();
}

// The entries that change, in every table the console has; none is made.
bool planChanges(int fd, Takeover& plan) {
  plan.changeCount = 0;
  for (int table = 0; table < MAX_NR_KEYMAPS; ++table) {
    kbentry probe{static_cast<std::uint8_t>(table), 0, 0};
    if (ioctl(fd, KDGKBENT, &probe) != 0) return false;
    if (probe.kb_value == K_NOSUCHMAP) continue;
    for (const std::uint8_t key : {numLockKey, scrollLockKey, printScreenKey, pauseKey}) {
      kbentry entry{static_cast<std::uint8_t>(table), key, 0};
      if (ioctl(fd, KDGKBENT, &entry) != 0) return false;
      const std::uint16_t ours = ourEntry(plan, table, key, entry.kb_value);
      if (ours != entry.kb_value) {
        plan.changes[plan.changeCount++] = {static_cast<std::uint8_t>(table), key, entry.kb_value,
                                            ours};
      }
    }
  }
  return true;
}

// The entries first and the strings after them, so that no key ever types a slot's string
// while it is being emptied.
void restore(int fd, const Takeover& plan) {
  for (std::size_t i = 0; i < plan.changeCount; ++i) {
    const EntryChange& change = plan.changes[i];
    setEntry(fd, change.table, change.key, change.original);
  }
  for (const std::uint8_t slot : plan.slots) setString(fd, slot, {});
}

// The strings before the entries that point to them. False when the first change is refused:
// the program has no right to the keymap, and nothing has been changed.
bool apply(int fd, const Takeover& plan) {
  for (std::size_t slot = 0; slot < slotStrings.size(); ++slot) {
    if (!setString(fd, plan.slots[slot], slotStrings[slot])) {
      restore(fd, plan);
      return false;
    }
  }
  for (std::size_t i = 0; i < plan.changeCount; ++i) {
    const EntryChange& change = plan.changes[i];
    if (!setEntry(fd, change.table, change.key, change.ours)) {
      restore(fd, plan);
      return false;
    }
  }
  return true;
}

bool readOneByte(int fd) {
  char byte = 0;
  ssize_t count = 0;
  do {
    count = read(fd, &byte, 1);
  } while (count < 0 && errno == EINTR);
  return count == 1;
}

// The guardian: a process of its own session, which no signal for the program's group or
// terminal reaches, waits on a pipe from the program. A byte means the keys are given back;
// the end of the pipe without one means the program is gone without giving them back, and
// the guardian gives them back. It holds only the console and its end of the pipe, and says
// on a second pipe when it is all that, under its own name.
[[noreturn]] void guard(int fd, int pipeRead, int readyWrite) {
  for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU}) {
    std::signal(signal, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setsid();
  prctl(PR_SET_NAME, "veldran-keys");
  for (int other = 0; other < 1024; ++other) {
    if (other != fd && other != pipeRead && other != readyWrite) close(other);
  }
  const char ready = 'r';
  [[maybe_unused]] const ssize_t told = write(readyWrite, &ready, 1);
  close(readyWrite);
  if (!readOneByte(pipeRead)) restore(fd, takeover);
  _exit(0);
}

// Started before the keymap changes and waited for, so that no moment of the run is without
// it. Without a guardian the keys are still given back on every ending but SIGKILL; the
// program does not refuse to start for want of one.
void startGuardian(int fd) {
  int ends[2];
  int ready[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(ends[0]);
    close(ends[1]);
    return;
  }
  const pid_t child = fork();
  if (child == 0) guard(fd, ends[0], ready[1]);
  close(ends[0]);
  close(ready[1]);
  const bool guarding = child > 0 && readOneByte(ready[0]);
  close(ready[0]);
  if (!guarding) {
    close(ends[1]);
    return;
  }
  takeover.guardianPipe.store(ends[1]);
}

void releaseGuardian() {
  const int pipeWrite = takeover.guardianPipe.exchange(-1);
  if (pipeWrite < 0) return;
  const char given = 'g';
  [[maybe_unused]] const ssize_t written = write(pipeWrite, &given, 1);
  close(pipeWrite);
}

// One of the kernel's virtual consoles, whose keyboard goes through its keymap (not one that
// a program reads raw key codes from).
bool isTranslatingConsole(int fd) {
  char type = 0;
  int mode = 0;
  if (ioctl(fd, KDGKBTYPE, &type) != 0 || ioctl(fd, KDGKBMODE, &mode) != 0) return false;
  return mode == K_XLATE || mode == K_UNICODE;
}

}  // namespace

bool takeConsoleKeys(int terminalFd) {
  if (takeover.ours.load() || !isTranslatingConsole(terminalFd)) return false;
  if (!findEmptySlots(terminalFd, takeover) || !planChanges(terminalFd, takeover)) return false;
  // Without the right to the keymap nothing changes and no guardian starts: an empty slot
  // written as empty is refused as any change is.
  if (!setString(terminalFd, takeover.slots[0], {})) return false;
  startGuardian(terminalFd);
  if (!apply(terminalFd, takeover)) {
    releaseGuardian();
    return false;
  }
  takeover.fd.store(terminalFd);
  takeover.ours.store(true);
  return true;
}

void giveConsoleKeysBack() {
  giveConsoleKeysBackForStop();
  releaseGuardian();
  takeover.fd.store(-1);
}

void giveConsoleKeysBackForStop() {
  if (!takeover.ours.exchange(false)) return;
  restore(takeover.fd.load(), takeover);
}

void takeConsoleKeysAgain() {
  const int fd = takeover.fd.load();
  if (fd < 0 || takeover.ours.load()) return;
  if (apply(fd, takeover)) takeover.ours.store(true);
}

}  // namespace veldran::platform
