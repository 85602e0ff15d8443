#include "console/ScreenWriter.h"

#include <cstddef>

#include "console/NumberText.h"

namespace veldran::console {
namespace {

// Drawing that goes on without a wait reaches the display at least once a display frame.
constexpr auto frameTime = std::chrono::milliseconds(16);

}  // namespace

void ScreenWriter::takeOver(bool outputIsConsole) {
  screen_.takeOver(display_.takeOver());
  outputOnScreen_ = outputIsConsole && display_.addressesCursor();
}

MessageCode ScreenWriter::setColors(ColorTriple colors) {
  if (!TextScreen::colorsAreValid(colors)) return message::illegalFunctionCall;
  screen_.setColors(colors);
  return message::none;
}

MessageCode ScreenWriter::writeLine(std::string_view text) {
  if (const MessageCode failure = writePiece(text)) return failure;
  return endLine();
}

MessageCode ScreenWriter::writeNumberLine(float value) {
  return writeLine(formatNumber(value).piece());
}

// Places one piece after the room check, on the screen or, when the texts go to standard
// output, there, where the columns since the last line end count instead.
MessageCode ScreenWriter::writePiece(std::string_view text) {
  if (outputOnScreen_) {
    if (screen_.pieceNeedsNewRow(text.size())) {
      if (const MessageCode failure = endLine()) return failure;
    }
    screen_.writeText(text);
  } else {
    const auto room = static_cast<std::ptrdiff_t>(pendingColumn - outputColumn_);
    const bool fits =
        outputColumn_ == 1 || text.empty() || static_cast<std::ptrdiff_t>(text.size()) <= room;
    if (!fits) {
      if (const MessageCode failure = endLine()) return failure;
    }
    if (const MessageCode failure = standardOutput_.write(text)) return failure;
    outputColumn_ += static_cast<int>(text.size());
  }
  return echoToPrinter(text);
}

MessageCode ScreenWriter::endLine() {
  if (outputOnScreen_) {
    screen_.endLine();
  } else {
    if (const MessageCode failure = standardOutput_.write(lineEnd)) return failure;
    outputColumn_ = 1;
  }
  return echoToPrinter(lineEnd);
}

MessageCode ScreenWriter::echoToPrinter(std::string_view text) {
  if (!printerEcho_ || text.empty()) return message::none;
  if (printerFailure_ == message::none) printerFailure_ = printer_.write(text);
  return printerFailure_;
}

MessageCode ScreenWriter::togglePrinterEcho() {
  printerEcho_ = !printerEcho_;
  if (printerEcho_) {
    // A printer that is not ready is reported by the first character that goes to it.
    printerFailure_ = printer_.begin();
    return message::none;
  }
  // Switching off finishes the job; a printer that fails it ends the program here.
  printerFailure_ = message::none;
  return printer_.end();
}

void ScreenWriter::endPrinterEcho() {
  if (!printerEcho_) return;
  printerEcho_ = false;
  printer_.end();
}

bool ScreenWriter::showIfFrameDue() {
  const auto now = std::chrono::steady_clock::now();
  if (!frameStarted_) {
    frameStarted_ = true;
    frameStart_ = now;
    return false;
  }
  if (now - frameStart_ < frameTime) return false;
  show();
  return true;
}

void ScreenWriter::show() {
  display_.present(screen_);
  frameStarted_ = false;
}

void ScreenWriter::reportText(std::string_view text) {
  if (outputOnScreen_) {
    for (const char character : text) screen_.teletypeWrite(static_cast<std::uint8_t>(character));
    show();
  } else if (!reportFailed_) {
    reportFailed_ = standardOutput_.write(text) != message::none;
  }
}

void ScreenWriter::reportLineEnd() {
  if (outputOnScreen_) {
    screen_.teletypeLineEnd();
    show();
  } else if (!reportFailed_) {
    reportFailed_ = standardOutput_.write(lineEnd) != message::none;
  }
  screen_.followReportLineEnd();
}

}  // namespace veldran::console
