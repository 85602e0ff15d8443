#pragma once
// The console's video memory: 25 rows of 80 cells, the colour state, the write position and
// the rules by which text and line ends move over the grid. No I/O: whatever shows the screen
// reads it from here.

#include <array>
#include <cstdint>
#include <string_view>

#include "console/ScreenTypes.h"

namespace veldran::console {

class TextScreen {
 public:
  TextScreen();

  // The console takes the display over as it stands: the cursor starts where the display's
  // cursor was. On row 25 it starts on row 24 instead, and textWindow scrolls once at the
  // first screen operation.
  void takeOver(Position displayCursor);

  // Whether the numbers lie in their ranges: foreground 0 to 31, background and border 0 to
  // 15, at least one of them given.
  static bool colorsAreValid(const ColorTriple& colors);
  // Stores the given numbers; the caller has checked them with colorsAreValid.
  void setColors(const ColorTriple& colors);
  void clearScreen();
  void writeText(std::string_view text);
  void writeLine(std::string_view text);
  void endLine();

  // The room check: whether a piece of n characters must start on a new row.
  [[nodiscard]] bool pieceNeedsNewRow(std::size_t length) const;

  // Report output on the console goes where the display's own cursor stands, character by
  // character, keeping each cell's colour, as the system's teletype output does.
  void teletypeWrite(std::uint8_t character);
  // A report's line end on the console: the teletype cursor takes CR and LF.
  void teletypeLineEnd();
  // After each line end of a report, wherever the report went, the write position moves to
  // column 1 of the next row, but not below row 24.
  void followReportLineEnd();

  [[nodiscard]] const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  [[nodiscard]] Position cursor() const { return cursor_; }
  // Where the display's own (hidden) cursor stands: put at the write position at every line
  // end, so that report output starts where the next line would.
  [[nodiscard]] Position displayCursor() const { return displayCursor_; }
  [[nodiscard]] int foreground() const { return foreground_; }
  [[nodiscard]] int background() const { return background_; }
  [[nodiscard]] int border() const { return border_; }
  [[nodiscard]] std::uint8_t currentAttribute() const { return attribute_; }
  // False until the first screen operation: before it, the display shows whatever it showed
  // when the program started, which this model does not know.
  [[nodiscard]] bool touched() const { return touched_; }

 private:
  static std::size_t index(int row, int column) {
    return (static_cast<std::size_t>(row) - 1) * screenColumns + static_cast<std::size_t>(column) -
           1;
  }
  void beginOperation();
  void placeCharacter(std::uint8_t character);
  void scrollTextWindow();
  void teletypeLineFeed();
  void fillRow(int row, std::uint8_t attribute);

  std::array<Cell, static_cast<std::size_t>(screenRows* screenColumns)> cells_{};
  Position cursor_{};
  Position displayCursor_{};
  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
  std::uint8_t attribute_ = startAttribute;
  bool scrollAtFirstOperation_ = false;
  bool touched_ = false;
};

}  // namespace veldran::console
