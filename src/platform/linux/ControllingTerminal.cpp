#include "platform/linux/ControllingTerminal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <string>

#include "platform/linux/LinuxSystem.h"

namespace veldran::platform {
namespace {

// tty_nr is the fifth field after the command name, which stands in parentheses and may
// itself hold spaces and parentheses: the fields start after the last ')'.
constexpr int ttyFieldAfterName = 5;

// The kernel's encoding of a device number in tty_nr: the major number in bits 8 to 15, the
// minor number in bits 0 to 7 and 20 to 31.
dev_t decodeTtyNumber(std::uint32_t number) {
  const auto major = static_cast<unsigned>((number >> 8) & 0xFFFU);
  const auto minor = static_cast<unsigned>((number & 0xFFU) | ((number >> 12) & 0xFFF00U));
  return makedev(major, minor);
}

// The device that /dev/tty itself reports.
const dev_t controllingTerminalAlias = makedev(5, 0);

}  // namespace

std::optional<dev_t> terminalOfStatLine(std::string_view line) {
  const std::size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(nameEnd + 1);
  std::string_view field;
  for (int index = 0; index < ttyFieldAfterName; ++index) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const std::size_t end = rest.find(' ');
    field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  long number = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
  if (error != std::errc() || end != field.data() + field.size() || number == 0) {
    return std::nullopt;
  }
  // Printed as a signed 32-bit number: a large minor number makes it negative.
  return decodeTtyNumber(static_cast<std::uint32_t>(number));
}

// Read with the system's own calls into a page: the line is a few hundred bytes (the command
// name is at most sixteen), and the program needs no stream library for it, which would cost
// every start its set-up and its memory.
std::optional<dev_t> controllingTerminal() {
  const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 4096> line{};
  std::size_t length = 0;
  while (length < line.size()) {
    const ssize_t count = read(fd, line.data() + length, line.size() - length);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    length += static_cast<std::size_t>(count);
  }
  const int error = errno;
  close(fd);
  errno = error;  // for the caller that tells a lack of resources from no terminal
  return terminalOfStatLine(std::string_view(line.data(), length));
}

std::optional<dev_t> controllingTerminalAtStart() {
  errno = 0;
  const std::optional<dev_t> controlling = controllingTerminal();
  if (!controlling && lacksResources(errno)) endWithSystemError("/proc/self/stat", errno);
  return controlling;
}

bool isControllingTerminal(const struct stat& file, std::optional<dev_t> controlling) {
  if (!controlling || !S_ISCHR(file.st_mode)) return false;
  return file.st_rdev == *controlling || file.st_rdev == controllingTerminalAlias;
}

bool isControllingTerminal(int fd) {
  return isControllingTerminal(fd, controllingTerminal());
}

bool isControllingTerminal(int fd, std::optional<dev_t> controlling) {
  struct stat file {};
  return fstat(fd, &file) == 0 && isControllingTerminal(file, controlling);
}

bool waitUntilForeground(int terminalFd) {
  while (tcgetpgrp(terminalFd) != getpgrp()) {
    termios settings{};
    if (tcgetattr(terminalFd, &settings) != 0) return false;
    // Setting the terminal's modes from the background stops the whole job with SIGTTOU, the
    // way the shell expects of a job that wants its terminal; `fg` continues the call here,
    // and `bg` lets it stop again. Whatever the program does with the signal afterwards, this
    // stop is the system's own.
    struct sigaction ownAction {};
    struct sigaction systemAction {};
    systemAction.sa_handler = SIG_DFL;
    sigemptyset(&systemAction.sa_mask);
    sigaction(SIGTTOU, &systemAction, &ownAction);
    sigset_t onlyStop;
    sigset_t blocked;
    sigemptyset(&onlyStop);
    sigaddset(&onlyStop, SIGTTOU);
    pthread_sigmask(SIG_UNBLOCK, &onlyStop, &blocked);
    const int result = tcsetattr(terminalFd, TCSANOW, &settings);
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    sigaction(SIGTTOU, &ownAction, nullptr);
    // EIO: an orphaned process group, which no shell can bring back; nothing stops it.
    if (result != 0 && error != EINTR) return false;
    // The call returns from the background only when the job cannot be stopped at all.
    if (result == 0) return tcgetpgrp(terminalFd) == getpgrp();
  }
  return true;
}

}  // namespace veldran::platform
