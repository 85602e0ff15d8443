// The program's start, its one ending sequence, the report output and the fatal report.

#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>

#include "console/Console.h"
#include "console/MessageTable.h"

namespace veldran::console {
namespace {

// The location part names a code address; ours is the script's code segment and an offset
// made from the step and the operation's place in it, so the same failure always gives the
// same line.
constexpr std::uint16_t scriptCodeSegment = 0x1000;

// The closing prompt's pause: long enough that keys still being typed when the report
// appeared are discarded, short enough not to be noticed.
constexpr auto promptPause = std::chrono::milliseconds(150);

void appendHex4(std::string& text, std::uint16_t value) {
  std::array<char, 4> digits{};
  for (int i = 3; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  text.append(digits.data(), digits.size());
}

}  // namespace

void Console::startProgram(std::string_view moduleName, const std::function<void()>& script) {
  moduleName_ = moduleName;
  const SystemVersion version = system_.version();
  if (version.major < 2) exitProcess();
  if (version.major == 2 && version.minor < 10) {
    // Refused before the console is taken over: straight to standard output.
    failureCode_ = message::versionRefusal;
    standardOutput_.write(lineEnd);
    standardOutput_.write(messageText(message::versionRefusal));
    standardOutput_.write(lineEnd);
    exitProcess();
  }
  screen_.takeOver(display_.takeOver());
  inputIsConsole_ = system_.standardInputIsConsole();
  outputIsConsole_ = system_.standardOutputIsConsole();
  outputOnScreen_ = outputIsConsole_ && display_.addressesCursor();
  script();
  endProgram();
}

void Console::endProgram() {
  failureCode_ = message::none;
  ending();
}

void Console::raiseFatal(MessageCode code) {
  // A failure while a report or the closing prompt is written starts no second report.
  if (ending_) ending();
  ending_ = true;
  failureCode_ = code;
  reportLineEnd();
  reportText(messageText(code));
  if (code < message::firstRefusal) reportLocation();
  reportLineEnd();
  ending();
}

void Console::reportLocation() {
  std::string location;
  location.append(messageText(message::in));
  location.append(messageText(message::line));
  std::array<char, 8> digits{};
  const auto result = std::to_chars(digits.begin(), digits.end(), currentStep_);
  location.append(digits.data(), result.ptr);
  location.append(messageText(message::of));
  location.append(messageText(message::module));
  location.append(moduleName_);
  location.append(messageText(message::atAddress));
  appendHex4(location, scriptCodeSegment);
  location.push_back(':');
  appendHex4(location, static_cast<std::uint16_t>(currentStep_ * 16 + operationInStep_));
  reportText(location);
}

void Console::ending() {
  ending_ = true;
  if (failureCode_ < message::firstRefusal) {
    if (failureCode_ != message::none && inputIsConsole_ && outputIsConsole_) closingPrompt();
    endPrinterEcho();
    display_.giveBack(screen_);
  }
  exitProcess();
}

// The host asked the program to end, from a wait: the display goes back first, since the host
// gives the display only a short time, then the printer's job is finished, and the host ends
// the process its own way. Nothing is reported.
void Console::endAsHostAsked() {
  ending_ = true;
  display_.giveBack(screen_);
  endPrinterEcho();
  exitProcess();
}

void Console::exitProcess() {
  system_.exitProcess(0);
  std::abort();  // the system's exit does not come back
}

void Console::endPrinterEcho() {
  if (!printerEcho_) return;
  printerEcho_ = false;
  printer_.end();  // too late to report anything: the program is ending
}

void Console::closingPrompt() {
  reportLineEnd();
  reportText(messageText(message::closingPrompt));
  present();
  pauseBeforePrompt();
  queue_.clear();
  while (queue_.empty() && !keyboardGone_) takeEvents(std::nullopt);
  queue_.pop();
  reportLineEnd();
}

// Keys that arrive during the pause are taken, and then discarded with the others.
void Console::pauseBeforePrompt() {
  const auto end = EventWait::Clock::now() + promptPause;
  while (!takeEvents(end).deadlinePassed) {
  }
}

// Report output goes to standard output, not through the screen writer: on the console it
// lands where the display's cursor stands and keeps the colours already there.
void Console::reportText(std::string_view text) {
  if (outputOnScreen_) {
    for (const char character : text) screen_.teletypeWrite(static_cast<std::uint8_t>(character));
    present();
  } else if (!reportFailed_) {
    reportFailed_ = standardOutput_.write(text) != message::none;
  }
}

void Console::reportLineEnd() {
  if (outputOnScreen_) {
    screen_.teletypeLineEnd();
    present();
  } else if (!reportFailed_) {
    reportFailed_ = standardOutput_.write(lineEnd) != message::none;
  }
  screen_.followReportLineEnd();
}

}  // namespace veldran::console
