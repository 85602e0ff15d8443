#include "platform/linux/LinuxSystem.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace veldran::platform {

void LinuxSystem::pauseBeforePrompt() {
  // Long enough that keys still being typed when the report appeared are discarded, short
  // enough not to be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void LinuxSystem::exitProcess(int status) {
  if (beforeExit_) beforeExit_();
  std::exit(status);
}

}  // namespace veldran::platform
