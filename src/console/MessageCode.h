#pragma once

#include <cstdint>

namespace veldran::console {

// Names one text of the console's reports: 0 is no report, 0x1000 + n is failure n,
// 0x8000 to 0x97FF are notices and the pieces of reports, 0x9800 and above are start-up
// refusals made before the console was taken over.
using MessageCode = std::uint16_t;

namespace message {
inline constexpr MessageCode none = 0;
inline constexpr MessageCode closingPrompt = 0x8007;
inline constexpr MessageCode in = 0x8008;
inline constexpr MessageCode of = 0x8009;
inline constexpr MessageCode line = 0x800A;
inline constexpr MessageCode module = 0x800B;
inline constexpr MessageCode atAddress = 0x800C;
inline constexpr MessageCode breakNotice = 0x800D;
inline constexpr MessageCode firstRefusal = 0x9800;
inline constexpr MessageCode versionRefusal = 0x9800;
inline constexpr MessageCode firstNotice = 0x8000;

constexpr MessageCode failure(int number) {
  return static_cast<MessageCode>(0x1000 + number);
}
// Whether the code is a failure's (the fatal reports), not a notice or a refusal.
constexpr bool isFailure(MessageCode code) {
  return code > failure(0) && code <= failure(255);
}
inline constexpr MessageCode illegalFunctionCall = failure(5);
inline constexpr MessageCode deviceTimeout = failure(24);
inline constexpr MessageCode deviceFault = failure(25);
inline constexpr MessageCode outOfPaper = failure(27);
inline constexpr MessageCode deviceIoError = failure(57);
inline constexpr MessageCode deviceUnavailable = failure(68);
inline constexpr MessageCode permissionDenied = failure(70);
inline constexpr MessageCode diskNotReady = failure(71);
inline constexpr MessageCode diskMediaError = failure(72);
inline constexpr MessageCode unprintableError = failure(255);
}  // namespace message

// Reports and redirected output end their lines with CR LF.
inline constexpr char lineEnd[] = "\r\n";

}  // namespace veldran::console
