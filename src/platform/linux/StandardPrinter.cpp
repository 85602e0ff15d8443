/*
 * Picks the device or CUPS printer from two strings, which the clock-only overload reads from the
 * environment.
 */
#include "platform/linux/StandardPrinter.h"

#include <cstdlib>

#include "platform/linux/CupsPrinter.h"
#include "platform/linux/DevicePrinter.h"

namespace veldran::platform {

std::unique_ptr<console::Printer> makeStandardPrinter(const char* lpdest, const char* printer,
                                                      const HostClock& clock) {
  // An empty LPDEST counts as unset: with PRINTER=/dev/lp0 the device is still chosen.
  const bool destinationNamed = lpdest != nullptr && *lpdest != '\0';
  if (!destinationNamed && printer != nullptr && printer[0] == '/') {
    return std::make_unique<DevicePrinter>(printer, clock);
  }
  return std::make_unique<CupsPrinter>(clock);
}

std::unique_ptr<console::Printer> makeStandardPrinter(const HostClock& clock) {
  // getenv gives null for an unset variable, which the overload above checks before dereferencing.
  return makeStandardPrinter(std::getenv("LPDEST"), std::getenv("PRINTER"), clock);
}

}  // namespace veldran::platform
