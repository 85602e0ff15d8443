/*
 * Turns a message code into its report text by a linear search of a constant table, with one
 * shared text standing in for failures that have no entry of their own.
 */
#include "console/MessageTable.h"

#include <array>
#include <utility>

namespace veldran::console {
namespace {

struct Message {
  MessageCode code;
  std::string_view text;
};

// Searched from the start, so the order is the table's own.
constexpr std::array messageTable = {
    Message{message::closingPrompt, "Hit any key to return to system"},
    Message{message::in, " in "},
    Message{message::of, " of "},
    Message{message::line, "line "},
    Message{message::module, "module "},
    Message{message::atAddress, " at address "},
    Message{message::breakNotice, "*Break*"},
    Message{message::versionRefusal, "Requires DOS 2.10 or later"},
    Message{message::illegalFunctionCall, "Illegal function call"},
    Message{message::deviceTimeout, "Device timeout"},
    Message{message::deviceFault, "Device fault"},
    Message{message::outOfPaper, "Out of paper"},
    Message{message::deviceIoError, "Device I/O error"},
    Message{message::deviceUnavailable, "Device unavailable"},
    Message{message::permissionDenied, "Permission denied"},
    Message{message::diskNotReady, "Disk not ready"},
    Message{message::diskMediaError, "Disk-media error"},
    Message{message::unprintableError, "Unprintable error"},
};

std::string_view lookUp(MessageCode code) {
  for (const Message& entry : messageTable) {
    if (entry.code == code) return entry.text;
  }
  // An empty text means not found, so no table entry may have an empty text.
  return {};
}

// The lower bound is exclusive: 0x1000 is no failure, 0x1001 to 0x10FF are.
bool isFailure(MessageCode code) {
  return code > message::failure(0) && code <= message::unprintableError;
}

}  // namespace

std::string_view messageText(MessageCode code) {
  const std::string_view text = lookUp(code);
  // Failure 6 (0x1006) has no entry and gets the text of failure 255; an unlisted notice such as
  // 0x8001 stays empty.
  if (text.empty() && isFailure(code)) return lookUp(message::unprintableError);
  return text;
}

}  // namespace veldran::console
