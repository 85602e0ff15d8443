#pragma once
// The standard printer, as the user's environment names it.

#include <memory>

#include "console/Devices.h"

namespace veldran::platform {

// LPDEST names a print destination and comes first, as it does for the printing system. Without
// it, PRINTER=/path names a printer attached directly as its device; any other PRINTER, or none,
// leaves the choice to the printing system (PRINTER, then the user's and the server's default).
std::unique_ptr<console::Printer> makeStandardPrinter(const char* lpdest, const char* printer);

// The same, from this process's environment.
std::unique_ptr<console::Printer> makeStandardPrinter();

}  // namespace veldran::platform
