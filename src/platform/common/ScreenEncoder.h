#pragma once
// Turns the console's video memory into the bytes that make a terminal show it. It keeps a
// copy of what the terminal shows and sends only the cells that differ, with absolute cursor
// moves and colour changes only where they change, and erases a row's blank end instead
// where the terminal erases in the background colour and that is shorter, on a terminal of
// any width. The terminal's
// cursor is left at the console's write position. A terminal too small for the grid gets a
// notice instead; a larger one a border around it, painted no further than a margin, so
// that no frame grows with the terminal's size. Pure: the caller writes the bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "console/ScreenTypes.h"
#include "console/TextScreen.h"
#include "platform/common/ColorMode.h"

namespace veldran::platform {

// The entry of the 256-colour table a PC colour (0 to 15) is shown with: the nearest of the
// cube (16 to 231) or the grey ramp (232 to 255), never 0 to 15, which colour themes repaint.
int paletteEntryOf(int pcColor);
// Whether a PC colour is light: light backgrounds show as reverse video on a monochrome
// terminal.
bool isLightColor(int pcColor);

struct EncoderOptions {
  ColorMode colors = ColorMode::Ansi16;
  // The terminal fills erased cells with the current background colour.
  bool backgroundColorErase = false;
};

class ScreenEncoder {
 public:
  // The smallest terminal the grid is shown on: all 80 columns and the 24 rows of the text
  // window. At exactly 24 rows, row 25 is left out, unless it holds text: then row 1 is.
  static constexpr int smallestRows = console::screenRows - 1;
  static constexpr int smallestColumns = console::screenColumns;
  // How far past the grid the border is painted, to the right and below.
  static constexpr int borderMarginColumns = 200;
  static constexpr int borderMarginRows = 100;
  // The most rows of a shell's output that go into the scrollback before the first paint.
  static constexpr int mostHistoryRows = 1000;

  explicit ScreenEncoder(EncoderOptions options);

  // The terminal's size; everything is sent again at the next encode.
  void resize(int rows, int columns);
  // The terminal's contents are no longer known (taken over, resized, resumed).
  void invalidate();
  // The rows above the terminal's cursor hold what the shell showed, and the first paint
  // scrolls them into the terminal's scrollback (at most a screenful) instead of painting
  // over them: line feeds from the cursor's row, wherever it is, to the last row and past it
  // scroll exactly the rows above it away.
  void keepHistoryAboveCursor();
  // The terminal shows colours another way from now on; everything is sent again.
  void setColorMode(ColorMode colors);
  // Whether anything of the screen was sent yet.
  [[nodiscard]] bool painted() const { return painted_; }

  // Appends what brings the terminal from what it shows to what the screen holds, the
  // cursor left at the screen's write position.
  void encode(const console::TextScreen& screen, std::string& out);
  // Appends the cursor move to a cell (clipped to the terminal) and the reset of the colours.
  void encodeFinalCursor(console::Position position, std::string& out);
  // Where a cell of the grid stands on the terminal, clipped to what is shown; below the
  // notice when the terminal is too small for the grid.
  [[nodiscard]] console::Position terminalPosition(console::Position position) const;
  [[nodiscard]] bool tooSmall() const { return rows_ < smallestRows || columns_ < smallestColumns; }

  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] int columns() const { return columns_; }

 private:
  struct Pen {
    std::uint8_t attribute = 0;
    bool known = false;
  };

  void pushHistory(std::string& out);
  void encodeNotice(std::string& out);
  void eraseRows(std::string& out);
  [[nodiscard]] int firstShownRow(const console::TextScreen& screen) const;
  void encodeCells(const console::TextScreen& screen, std::string& out);
  // Sends the changed cells from one column to another of a row; false, and stopped part
  // way, as soon as more than limit bytes are in out.
  bool encodeRange(const console::TextScreen& screen, int row, int from, int to, std::string& out,
                   std::size_t limit);
  int appendPrintableRun(const console::TextScreen& screen, int row, int from, int to,
                         std::uint8_t attribute, std::string& out);
  [[nodiscard]] int erasableTail(const console::TextScreen& screen, int row,
                                 int visibleColumns) const;
  void encodeTail(const console::TextScreen& screen, int row, int from, int to, std::string& out);
  void encodeBorder(int border, std::string& out);
  void paintBorderRow(int from, int to, bool eraseToEnd, std::string& out);
  void moveTo(int row, int column, std::string& out);
  void setPen(std::uint8_t attribute, std::string& out);
  void setBackgroundOnly(int color, std::string& out);
  static void putCharacter(std::uint8_t character, std::string& out);
  [[nodiscard]] bool cheaperToRewrite(const console::TextScreen& screen, int row, int from,
                                      int to) const;
  [[nodiscard]] static std::size_t shownIndex(int row, int column) {
    return static_cast<std::size_t>(row - 1) * console::screenColumns +
           static_cast<std::size_t>(column - 1);
  }

  EncoderOptions options_;
  int rows_ = console::screenRows;
  int columns_ = console::screenColumns;
  std::vector<console::Cell> shown_;
  bool shownValid_ = false;
  int shownBorder_ = -1;
  Pen pen_;
  // Where the terminal's cursor stands; row 0 when unknown.
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  // The grid row shown on the terminal's first row, less one.
  int rowOffset_ = 0;
  bool keepHistory_ = false;
  bool painted_ = false;
  bool noticeShown_ = false;
  int rowBelowNotice_ = 1;
  // The notice may lie outside the grid: the whole terminal is cleared before the grid.
  bool clearBeforeGrid_ = false;
  // The two ways of sending a row's blank end, kept to save allocations.
  std::string tailCells_;
  std::string tailErased_;
};

}  // namespace veldran::platform
