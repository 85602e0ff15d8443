/*
 * Picks a directly attached device or CUPS from two environment values, either of which may be
 * null when unset.
 */
#include "platform/linux/StandardPrinter.h"

#include <cstdlib>

#include "platform/linux/CupsPrinter.h"
#include "platform/linux/DevicePrinter.h"

namespace veldran::platform {

std::unique_ptr<console::Printer> makeStandardPrinter(const char* lpdest, const char* printer) {
  // An empty LPDEST counts as unset, so with PRINTER=/dev/lp0 the device is still chosen.
  const bool destinationNamed = lpdest != nullptr && *lpdest != '\0';
  if (!destinationNamed && printer != nullptr && printer[0] == '/') {
    return std::make_unique<DevicePrinter>(printer);
  }
  return std::make_unique<CupsPrinter>();
}

std::unique_ptr<console::Printer> makeStandardPrinter() {
  return makeStandardPrinter(std::getenv("LPDEST"), std::getenv("PRINTER"));
}

}  // namespace veldran::platform
