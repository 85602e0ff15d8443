#include "console/ProgramFrame.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>

#include "console/MessageTable.h"
#include "console/ScreenWriter.h"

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

void ProgramFrame::startProgram(std::string_view moduleName, const std::function<void()>& script) {
  moduleName_ = moduleName;
  const SystemVersion version = system_.version();
  if (version.major < 2) exitProcess();
  if (version.major == 2 && version.minor < 10) {
    // Refused before the console is taken over: straight to standard output.
    failureCode_ = message::versionRefusal;
    writer_.writeBeforeTakeOver(lineEnd);
    writer_.writeBeforeTakeOver(messageText(message::versionRefusal));
    writer_.writeBeforeTakeOver(lineEnd);
    writer_.writeCollected();
    exitProcess();
  }
  inputIsConsole_ = system_.standardInputIsConsole();
  outputIsConsole_ = system_.standardOutputIsConsole();
  writer_.takeOver(outputIsConsole_);
  keyboard_.start(inputIsConsole_);
  script();
  endProgram();
}

void ProgramFrame::endProgram() {
  failureCode_ = message::none;
  ending();
}

void ProgramFrame::raiseFatal(MessageCode code) {
  // A failure while a report or the closing prompt is written starts no second report.
  if (ending_) ending();
  writeCollectedBeforeReport();
  ending_ = true;
  failureCode_ = code;
  writer_.reportLineEnd();
  writer_.reportText(messageText(code));
  if (code < message::firstRefusal) reportLocation();
  writer_.reportLineEnd();
  ending();
}

void ProgramFrame::raiseFatal(const OutputFailure& failure) {
  // Whatever the program would write next reaches nobody: it ends there, without a word.
  if (failure.readerGone && failure.code == message::none) {
    if (ending_) ending();
    endProgram();
  }
  location_ = failure.at;
  raiseFatal(failure.code);
}

// Output collected before a report goes out first; a failure among it is the one reported,
// as it came first.
void ProgramFrame::writeCollectedBeforeReport() {
  if (const OutputFailure failure = writer_.writeCollected()) raiseFatal(failure);
}

// The break notice has no location part and no line end before it: in the quiz a step
// always begins at the start of a row.
void ProgramFrame::endWithBreak() {
  writeCollectedBeforeReport();
  failureCode_ = message::breakNotice;
  ending_ = true;
  writer_.reportText(messageText(message::breakNotice));
  ending();
}

void ProgramFrame::reportLocation() {
  std::string location;
  location.append(messageText(message::in));
  location.append(messageText(message::line));
  std::array<char, 8> digits{};
  const auto result = std::to_chars(digits.begin(), digits.end(), location_.step);
  location.append(digits.data(), result.ptr);
  location.append(messageText(message::of));
  location.append(messageText(message::module));
  location.append(moduleName_);
  location.append(messageText(message::atAddress));
  appendHex4(location, scriptCodeSegment);
  location.push_back(':');
  appendHex4(location, static_cast<std::uint16_t>(location_.step * 16 + location_.operation));
  writer_.reportText(location);
}

void ProgramFrame::ending() {
  // What the script wrote last still has to go out, and may still fail; what a report wrote
  // goes out with nothing more to say if it fails.
  if (!ending_) writeCollectedBeforeReport();
  ending_ = true;
  // A refusal comes before anything was taken over: there is nothing to give back.
  if (failureCode_ >= message::firstRefusal) {
    writer_.writeCollected();
    exitProcess();
  }
  endWith({.closingPrompt = failureCode_ != message::none && inputIsConsole_ && outputIsConsole_});
}

// The host asked the program to end, from a wait: the display goes back first, since the host
// gives the display only a short time, then the printer's job is finished, and the host ends
// the process its own way. Nothing is reported.
void ProgramFrame::endAsHostAsked() {
  ending_ = true;
  endWith({.displayFirst = true});
}

// A wait that cannot go on ends as every run does, with what it would otherwise leave behind
// taken care of: the output collected so far, the printer's job, the display. There is no
// closing prompt, since answering it would take a wait. The host's line on standard error
// comes last, below the screen given back.
void ProgramFrame::endWithSystemFailure(const SystemFailure& failure) {
  ending_ = true;
  systemFailed_ = true;
  endWith({.systemFailure = &failure});
}

// The one ending: the closing prompt where there is one, the output collected so far, the
// printer's last job and the display, then what the ending has to tell on standard error.
void ProgramFrame::endWith(const EndingSteps& steps) {
  if (steps.closingPrompt) closingPrompt();
  writer_.writeCollected();
  if (steps.displayFirst) writer_.giveBack();
  finishPrintout();
  if (!steps.displayFirst) writer_.giveBack();
  reportUnfinishedPrintout();
  if (steps.systemFailure != nullptr) system_.reportSystemFailure(*steps.systemFailure);
  exitProcess();
}

// The printer's last job is finished while the display is still the console's, and a job that
// could not be completed is told of on standard error once the display has been given back:
// nothing more goes onto the screen.
void ProgramFrame::finishPrintout() {
  printoutFailure_ = writer_.endPrinterEcho();
}

void ProgramFrame::reportUnfinishedPrintout() {
  if (printoutFailure_ != message::none)
    system_.reportUnfinishedPrintout(messageText(printoutFailure_));
}

// A failure is not a success: the ending after a fatal report or a failed wait, any ending
// after text was lost on the output, and one whose printout could not be completed give
// status 1. The normal ending, a break and the end of
// redirected input give 0, as does a reader of the output that went away.
void ProgramFrame::exitProcess() {
  const bool failed = message::isFailure(failureCode_) || systemFailed_ || writer_.textLost() ||
                      printoutFailure_ != message::none;
  notices_.ended();
  system_.exitProcess(failed ? 1 : 0);
  std::abort();  // the system's exit does not come back
}

// Keys typed before the prompt appeared, or during its pause, do not answer it.
void ProgramFrame::closingPrompt() {
  writer_.reportLineEnd();
  writer_.reportText(messageText(message::closingPrompt));
  writer_.beforeWait();
  keyboard_.pauseAndDiscardKeys(promptPause);
  keyboard_.waitForAnyKey();
  writer_.reportLineEnd();
}

}  // namespace veldran::console
