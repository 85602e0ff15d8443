#pragma once
// The texts of the console's reports, looked up by their message codes.

#include <string_view>

#include "console/MessageCode.h"

namespace veldran::console {

// The text of a code; a failure number without a text of its own gets "Unprintable error".
std::string_view messageText(MessageCode code);

}  // namespace veldran::console
