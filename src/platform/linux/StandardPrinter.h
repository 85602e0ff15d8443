#pragma once
// The standard printer, as the user's environment names it.

#include <memory>

#include "console/Devices.h"
#include "platform/linux/HostClock.h"

namespace veldran::platform {

// LPDEST names a print destination and comes first, as it does for the printing system. Without
// it, PRINTER=/path names a printer attached directly as its device; any other PRINTER, or none,
// leaves the choice to the printing system (PRINTER, then the user's and the server's default).
// Its limits are kept on clock.
std::unique_ptr<console::Printer> makeStandardPrinter(const char* lpdest, const char* printer,
                                                      const HostClock& clock);

// The same, from this process's environment.
std::unique_ptr<console::Printer> makeStandardPrinter(const HostClock& clock);

}  // namespace veldran::platform
