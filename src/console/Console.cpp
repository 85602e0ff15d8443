#include "console/Console.h"

#include "console/NumberText.h"

namespace veldran::console {
namespace {

// Drawing that goes on without a wait reaches the display at least once a display frame.
constexpr auto frameTime = std::chrono::milliseconds(16);

}  // namespace

Console::Console(ConsoleDevices devices)
    : system_(devices.system),
      display_(devices.display),
      events_(devices.events),
      standardInput_(devices.standardInput),
      standardOutput_(devices.standardOutput),
      printer_(devices.printer) {}

void Console::setColors(ColorTriple colors) {
  beginOperation();
  if (!TextScreen::colorsAreValid(colors)) raiseFatal(message::illegalFunctionCall);
  screen_.setColors(colors);
  presentIfFrameDue();
}

void Console::clearScreen() {
  beginOperation();
  screen_.clearScreen();
  presentIfFrameDue();
}

void Console::writeText(std::string_view text) {
  beginOperation();
  writePiece(text);
  presentIfFrameDue();
}

void Console::writeLine(std::string_view text) {
  beginOperation();
  writePiece(text);
  endLine();
  presentIfFrameDue();
}

void Console::writeNumberLine(float value) {
  beginOperation();
  writePiece(formatNumber(value).piece());
  endLine();
  presentIfFrameDue();
}

void Console::beginOperation() {
  ++operationInStep_;
}

// Places one piece after the room check, on the screen or, when the texts go to standard
// output, there, where the columns since the last line end count instead.
void Console::writePiece(std::string_view text) {
  if (outputOnScreen_) {
    if (screen_.pieceNeedsNewRow(text.size())) endLine();
    screen_.writeText(text);
  } else {
    const auto room = static_cast<std::ptrdiff_t>(pendingColumn - outputColumn_);
    const bool fits =
        outputColumn_ == 1 || text.empty() || static_cast<std::ptrdiff_t>(text.size()) <= room;
    if (!fits) endLine();
    if (const MessageCode failure = standardOutput_.write(text)) raiseFatal(failure);
    outputColumn_ += static_cast<int>(text.size());
  }
  echoToPrinter(text);
}

void Console::endLine() {
  if (outputOnScreen_) {
    screen_.endLine();
  } else {
    if (const MessageCode failure = standardOutput_.write(lineEnd)) raiseFatal(failure);
    outputColumn_ = 1;
  }
  echoToPrinter(lineEnd);
}

void Console::echoToPrinter(std::string_view text) {
  if (!printerEcho_ || text.empty()) return;
  if (printerFailure_ == message::none) printerFailure_ = printer_.write(text);
  if (printerFailure_ != message::none) raiseFatal(printerFailure_);
}

void Console::togglePrinterEcho() {
  printerEcho_ = !printerEcho_;
  if (printerEcho_) {
    // A printer that is not ready is reported by the first character that goes to it.
    printerFailure_ = printer_.begin();
  } else {
    // Switching off finishes the job; a printer that fails it ends the program here.
    printerFailure_ = message::none;
    if (const MessageCode failure = printer_.end()) raiseFatal(failure);
  }
}

// Drawing that goes on without a wait shows the screen once a frame, and takes then what the
// host has seen meanwhile (keys typed during a long screen, signals), so that a key is noticed
// within a frame while the step check itself never has to ask the host.
void Console::presentIfFrameDue() {
  const auto now = std::chrono::steady_clock::now();
  if (!frameStarted_) {
    frameStarted_ = true;
    frameStart_ = now;
  } else if (now - frameStart_ >= frameTime) {
    present();
    takeEvents(now);
  }
}

void Console::present() {
  display_.present(screen_);
  frameStarted_ = false;
}

}  // namespace veldran::console
