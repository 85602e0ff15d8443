#include "console/ScreenWriter.h"

#include <algorithm>
#include <cstddef>

#include "console/NumberText.h"

namespace veldran::console {
namespace {

// Drawing that goes on without a wait reaches the display at least once a display frame.
constexpr auto frameTime = std::chrono::milliseconds(16);
// Collected output is written at the latest when it reaches either size: what one gathered
// write of the system takes at least, and a bound on the memory it holds.
constexpr std::size_t mostCollectedPieces = 1024;
constexpr std::size_t mostCollectedBytes = std::size_t{64} * 1024;

}  // namespace

void ScreenWriter::takeOver(bool outputIsConsole) {
  display_.takeOver();
  screen_.takeOver({1, 1});
  outputOnScreen_ = outputIsConsole && display_.addressesCursor();
}

OutputFailure ScreenWriter::setColors(ColorTriple colors) {
  if (!TextScreen::colorsAreValid(colors)) return here(message::illegalFunctionCall);
  screen_.setColors(colors);
  return {};
}

OutputFailure ScreenWriter::writeLine(std::string_view text) {
  if (const OutputFailure failure = writePiece(text)) return failure;
  return endLine();
}

OutputFailure ScreenWriter::writeNumberLine(float value) {
  return writeLine(formatNumber(value).piece());
}

// Places one piece after the room check, on the screen or, when the texts go to standard
// output, there, where the columns since the last line end count instead.
OutputFailure ScreenWriter::writePiece(std::string_view text) {
  if (outputOnScreen_) {
    if (screen_.pieceNeedsNewRow(text.size())) {
      if (const OutputFailure failure = endLine()) return failure;
    }
    screen_.writeText(text);
  } else {
    const auto room = static_cast<std::ptrdiff_t>(pendingColumn - outputColumn_);
    const bool fits =
        outputColumn_ == 1 || text.empty() || static_cast<std::ptrdiff_t>(text.size()) <= room;
    if (!fits) {
      if (const OutputFailure failure = endLine()) return failure;
    }
    if (const OutputFailure failure = toStandardOutput(text)) return failure;
    outputColumn_ += static_cast<int>(text.size());
  }
  return echoToPrinter(text);
}

OutputFailure ScreenWriter::endLine() {
  if (outputOnScreen_) {
    screen_.endLine();
  } else {
    if (const OutputFailure failure = toStandardOutput(lineEnd)) return failure;
    outputColumn_ = 1;
  }
  return echoToPrinter(lineEnd);
}

OutputFailure ScreenWriter::toStandardOutput(std::string_view text) {
  collect(text);
  const bool full =
      pieces_.size() >= mostCollectedPieces || collected_.size() >= mostCollectedBytes;
  if (printerEcho_ || full) return writeCollected();
  return {};
}

void ScreenWriter::collect(std::string_view text) {
  if (text.empty()) return;
  collected_.append(text);
  pieces_.push_back({collected_.size(), location_});
}

OutputFailure ScreenWriter::writeCollected() {
  if (pieces_.empty()) return {};
  views_.clear();
  std::size_t start = 0;
  for (const CollectedPiece& piece : pieces_) {
    views_.emplace_back(collected_.data() + start, piece.end - start);
    start = piece.end;
  }
  const ByteOutput::Written written = standardOutput_.writePieces(views_);
  OutputFailure failure;
  if (written.failure != message::none) {
    // The piece that holds the first byte that did not go out.
    const auto failed = std::upper_bound(
        pieces_.begin(), pieces_.end(), written.bytes,
        [](std::size_t bytes, const CollectedPiece& piece) { return bytes < piece.end; });
    failure = {written.failure, failed != pieces_.end() ? failed->at : pieces_.back().at};
  }
  failure.readerGone = standardOutput_.readerGone();
  collected_.clear();
  pieces_.clear();
  return failure;
}

OutputFailure ScreenWriter::echoToPrinter(std::string_view text) {
  if (!printerEcho_ || text.empty()) return {};
  if (printerFailure_ == message::none) printerFailure_ = printer_.write(text);
  return here(printerFailure_);
}

OutputFailure ScreenWriter::togglePrinterEcho() {
  // What was collected goes out before the echo changes: with the echo on, the printer's copy
  // must never be ahead of it.
  if (const OutputFailure failure = writeCollected()) return failure;
  printerEcho_ = !printerEcho_;
  if (printerEcho_) {
    // A printer that is not ready is reported by the first character that goes to it.
    printerFailure_ = printer_.begin();
    return {};
  }
  // Switching off finishes the job; a printer that fails it ends the program here.
  printerFailure_ = message::none;
  return here(printer_.end());
}

MessageCode ScreenWriter::endPrinterEcho() {
  if (!printerEcho_) return message::none;
  printerEcho_ = false;
  return printer_.end();
}

bool ScreenWriter::showIfFrameDue(EventWait::Clock::time_point now) {
  if (!frameStarted_) {
    frameStarted_ = true;
    frameStart_ = now;
    return false;
  }
  if (now - frameStart_ < frameTime) return false;
  show();
  return true;
}

OutputFailure ScreenWriter::beforeWait() {
  const OutputFailure failure = writeCollected();
  show();
  return failure;
}

void ScreenWriter::show() {
  display_.present(screen_);
  frameStarted_ = false;
}

void ScreenWriter::reportText(std::string_view text) {
  if (outputOnScreen_) {
    for (const char character : text) screen_.teletypeWrite(static_cast<std::uint8_t>(character));
    show();
  } else {
    collect(text);
  }
}

void ScreenWriter::reportLineEnd() {
  if (outputOnScreen_) {
    screen_.teletypeLineEnd();
    show();
  } else {
    collect(lineEnd);
  }
  screen_.followReportLineEnd();
}

}  // namespace veldran::console
