/*
 * Ends the process and reports failures on standard error, each message built whole and handed to
 * a single write.
 */
#include "platform/linux/LinuxSystem.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace veldran::platform {

void LinuxSystem::exitProcess(int status) {
  // Runs first because it may not return: LinuxHost's hook ends by the signal that asked for the
  // ending, leaving status unused.
  if (beforeExit_) beforeExit_();
  std::exit(status);
}

void LinuxSystem::reportSystemFailure(const console::SystemFailure& failure) {
  writeSystemError(failure.what, failure.error);
}

void LinuxSystem::reportUnfinishedPrintout(std::string_view reason) {
  std::string line = "veldran: the printout was not completed: ";
  line.append(reason).append("\n");
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

bool lacksResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN;
}

// With "waiting for input" and ENOMEM the line reads "veldran: waiting for input: Cannot allocate
// memory".
void writeSystemError(std::string_view what, int error) {
  std::string line = "veldran: ";
  line.append(what).append(": ").append(std::strerror(error)).append("\n");
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

// Skips the beforeExit_ hook; LinuxHost's start calls this before its members exist.
void endWithSystemError(std::string_view what, int error) {
  writeSystemError(what, error);
  std::exit(EXIT_FAILURE);
}

}  // namespace veldran::platform
