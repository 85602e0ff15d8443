/*
 * Keeps the grid of cells and moves two cursors over it: cursor_, where ordinary text goes, and
 * displayCursor_, where teletype output goes. Ordinary text wraps and scrolls within rows 1 to 24,
 * while teletype output runs through all 25. Text, line ends, colour changes and clearing go
 * through beginOperation, which first carries out a scroll that takeOver left pending. A line end
 * or a clear puts both cursors at the same place; characters placed in between move only cursor_.
 */
#include "console/TextScreen.h"

#include <algorithm>

namespace veldran::console {

TextScreen::TextScreen() = default;

void TextScreen::takeOver(Position displayCursor) {
  displayCursor.row = std::clamp(displayCursor.row, 1, screenRows);
  displayCursor.column = std::clamp(displayCursor.column, 1, screenColumns);
  if (displayCursor.row == screenRows) {
    displayCursor.row = textWindowBottom;
    scrollAtFirstOperation_ = true;
  }
  cursor_ = displayCursor;
  displayCursor_ = displayCursor;
}

bool TextScreen::colorsAreValid(const ColorTriple& colors) {
  auto within = [](const std::optional<std::int16_t>& value, int highest) {
    return !value || (*value >= 0 && *value <= highest);
  };
  const bool anyGiven = colors.foreground || colors.background || colors.border;
  return anyGiven && within(colors.foreground, 31) && within(colors.background, 15) &&
         within(colors.border, 15);
}

void TextScreen::setColors(const ColorTriple& colors) {
  // Must come before the new colours are stored: a pending scroll then fills row 24 with the old
  // attribute.
  beginOperation();
  foreground_ = colors.foreground.value_or(foreground_);
  background_ = colors.background.value_or(background_);
  border_ = colors.border.value_or(border_);
  // Foreground 20 on background 12 gives 0xC4: blink bit, background 4, foreground 4.
  attribute_ = cellAttribute(foreground_, background_);
}

void TextScreen::clearScreen() {
  beginOperation();
  for (int row = 1; row <= screenRows; ++row) fillRow(row, attribute_);
  cursor_ = {1, 1};
  displayCursor_ = cursor_;
}

bool TextScreen::pieceNeedsNewRow(std::size_t length) const {
  // At column 1 a new row would gain nothing, so a piece longer than 80 characters starts here and
  // wraps in placeCharacter.
  if (cursor_.column == 1 || length == 0) return false;
  // At column 78 the room is 81 - 78 = 3: three characters fit, four need a new row.
  return length > static_cast<std::size_t>(pendingColumn - cursor_.column);
}

void TextScreen::writeText(std::string_view text) {
  beginOperation();
  if (pieceNeedsNewRow(text.size())) endLine();
  for (const char character : text) placeCharacter(static_cast<std::uint8_t>(character));
}

void TextScreen::writeLine(std::string_view text) {
  writeText(text);
  endLine();
}

void TextScreen::endLine() {
  beginOperation();
  cursor_.column = 1;
  if (cursor_.row == screenRows) cursor_.row = textWindowBottom;
  if (cursor_.row == textWindowBottom) {
    scrollTextWindow();
  } else {
    ++cursor_.row;
  }
  displayCursor_ = cursor_;
}

void TextScreen::placeCharacter(std::uint8_t character) {
  // Wrapping waits for the next character, so a line end after exactly 80 characters moves down
  // one row, not two.
  if (cursor_.column == pendingColumn) endLine();
  cells_[index(cursor_.row, cursor_.column)] = {character, attribute_};
  ++cursor_.column;
}

void TextScreen::scrollTextWindow() {
  const auto rowStart = [](int row) { return static_cast<std::ptrdiff_t>(index(row, 1)); };
  // Rows 2 to 24 move up onto 1 to 23; copying forwards is correct for this overlap because the
  // destination starts first.
  std::copy(cells_.begin() + rowStart(2), cells_.begin() + rowStart(textWindowBottom + 1),
            cells_.begin() + rowStart(1));
  fillRow(textWindowBottom, attribute_);
}

void TextScreen::fillRow(int row, std::uint8_t attribute) {
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1));
  std::fill(first, first + screenColumns, Cell{' ', attribute});
}

void TextScreen::beginOperation() {
  touched_ = true;
  if (!scrollAtFirstOperation_) return;
  scrollAtFirstOperation_ = false;
  scrollTextWindow();
}

void TextScreen::teletypeWrite(std::uint8_t character) {
  touched_ = true;
  Position& at = displayCursor_;
  at.column = std::min(at.column, screenColumns);
  cells_[index(at.row, at.column)].character = character;
  if (++at.column > screenColumns) {
    at.column = 1;
    teletypeLineFeed();
  }
}

void TextScreen::teletypeLineEnd() {
  touched_ = true;
  displayCursor_.column = 1;
  teletypeLineFeed();
}

void TextScreen::followReportLineEnd() {
  // Leaves displayCursor_ alone and scrolls nothing: from row 24 the write position stays on row
  // 24.
  cursor_ = {std::min(cursor_.row + 1, textWindowBottom), 1};
}

void TextScreen::teletypeLineFeed() {
  // The teletype scrolls the whole screen, row 25 included, when it runs off the bottom.
  if (displayCursor_.row < screenRows) {
    ++displayCursor_.row;
    return;
  }
  std::copy(cells_.begin() + screenColumns, cells_.end(), cells_.begin());
  fillRow(screenRows, startAttribute);
}

}  // namespace veldran::console
