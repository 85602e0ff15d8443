/*
 * Prepares and carries out the launch of a program on a pseudo-terminal. The parent opens the
 * terminal and builds the environment and pointer arrays before fork, since allocating memory is
 * not safe in the child. The child then resets its signals, starts its session, places its streams
 * and closes the rest, in that order, because the terminal's descriptor must stay open until it
 * has been copied.
 */
#include "support/Pty.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace veldran::pty {

PseudoTerminal openPseudoTerminal(int rows, int columns) {
  PseudoTerminal terminal;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&terminal.master, &terminal.slave, nullptr, nullptr, &size) != 0) return {};
  for (const int fd : {terminal.master, terminal.slave}) {
    // Adds to the flags already set, so the program inherits neither end by accident.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  return terminal;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

std::vector<std::string> environmentWith(const std::vector<EnvironmentSetting>& settings,
                                         std::span<const std::string_view> removed) {
  std::vector<std::string> result;
  auto overridden = [&](std::string_view name) {
    return std::find(removed.begin(), removed.end(), name) != removed.end() ||
           std::any_of(settings.begin(), settings.end(),
                       [&](const EnvironmentSetting& setting) { return setting.name == name; });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // "TERM=xterm" is compared as "TERM"; an entry without '=' is compared whole.
    if (!overridden(text.substr(0, text.find('=')))) result.emplace_back(text);
  }
  for (const EnvironmentSetting& setting : settings) {
    if (setting.value) result.push_back(setting.name + "=" + *setting.value);
  }
  return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  // The pointers lead into the strings themselves, so changing or resizing the vector afterwards
  // can leave them dangling.
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void resetSignalsAndLimits() {
  sigset_t none;
  sigemptyset(&none);
  // A blocked or ignored signal stays so across exec, so both are undone here.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, SIG_DFL);
  }
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

void startSession(int terminal) {
  setsid();
  // Only a session leader can take a controlling terminal, hence setsid first.
  if (terminal >= 0) ioctl(terminal, TIOCSCTTY, 0);
}

void useAsStandardStreams(int terminal) {
  // Copies made by dup2 lack close-on-exec and so survive exec.
  dup2(terminal, STDIN_FILENO);
  dup2(terminal, STDOUT_FILENO);
  dup2(terminal, STDERR_FILENO);
}

void closeDescriptorsFrom(int first) {
  if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  // Where close_range fails, each possible number is closed in turn.
  const long highest = sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd < highest; ++fd) close(static_cast<int>(fd));
}

}  // namespace veldran::pty
