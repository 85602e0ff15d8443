/*
 * Prices what a terminal would be sent to show a screen by adding up sequence lengths; only
 * encodeFullRepaint produces real output. ChangedCellsBound::next goes down the rows, and
 * cellsCost and eraseCost ask moveCost and sgrCost for the price of each step, then advance the
 * State they were given. Pen and cursor carry over from row to row and from one screen to the
 * next, so screens must be passed in the order they are shown.
 */
#include "support/ScreenCost.h"

#include <algorithm>

#include "platform/common/CodePage437.h"

namespace veldran::bench {
namespace {

using console::pcPalette;
using console::Rgb;
using platform::ColorMode;

std::size_t digits(int value) {
  std::size_t count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

// ESC [ n X, with n left out when it is 1.
std::size_t countedMove(int count) {
  return 3 + (count == 1 ? 0 : digits(count));
}

// The UTF-8 length; three bytes are the most needed, since code page 437 maps to nothing above
// U+FFFF.
std::size_t glyphBytes(std::uint8_t character) {
  const char32_t code = platform::fromCodePage437(character);
  return code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
}

// The length of the parameter that selects a PC colour as foreground or background.
std::size_t colorParameter(ColorMode mode, int pcColor) {
  switch (mode) {
    case ColorMode::TrueColor: {
      const Rgb c = pcPalette[static_cast<std::size_t>(pcColor)];
      return 5 + digits(c.red) + digits(c.green) + digits(c.blue) + 3;  // 38;2;r;g;b
    }
    case ColorMode::Palette256:
      return 5 + digits(platform::paletteEntryOf(pcColor));  // 38;5;n
    default:
      return 2;  // 3x, 9x, 4x
  }
}

}  // namespace

std::string encodeFullRepaint(const console::TextScreen& screen,
                              const platform::EncoderOptions& options) {
  platform::ScreenEncoder encoder(options);
  std::string out;
  encoder.encode(screen, out);
  return out;
}

// Prices the one SGR that takes the pen to attribute. With sixteen colours, going from 0x07 to
// 0x1F changes foreground and background, two bytes each: 2 + 4 + 1 + 1 = 8, as in ESC [ 97;44 m.
std::size_t ChangedCellsBound::sgrCost(const State& state, std::uint8_t attribute) const {
  const bool known = state.penKnown;
  const auto [foreground, background, blink] = console::colorsOf(attribute);
  const auto [oldForeground, oldBackground, oldBlink] = console::colorsOf(state.pen);
  std::size_t parameters = 0;
  std::size_t length = 0;
  auto add = [&](std::size_t bytes) {
    ++parameters;
    length += bytes;
  };
  // The 0 switches bold, reverse and blink off, so with an unknown pen they are charged only when
  // wanted; with a known pen, switching on takes one digit and off takes two, such as 1 and 22.
  if (!known) add(1);  // 0
  if (mode_ == ColorMode::Monochrome) {
    const bool bright = foreground >= 8;
    if (!known ? bright : (oldForeground >= 8) != bright) add(bright ? 1 : 2);
    const bool reverse = platform::isLightColor(background);
    if (!known ? reverse : platform::isLightColor(oldBackground) != reverse) add(reverse ? 1 : 2);
  } else {
    if (mode_ == ColorMode::Ansi8) {
      // The colour and the brightness are separate parameters.
      if (!known || (oldForeground & 7) != (foreground & 7)) add(2);
      const bool bright = foreground >= 8;
      if (!known ? bright : (oldForeground >= 8) != bright) add(bright ? 1 : 2);
    } else if (!known || oldForeground != foreground) {
      add(colorParameter(mode_, foreground));
    }
    if (!known || oldBackground != background) add(colorParameter(mode_, background));
  }
  if (!known ? blink : oldBlink != blink) add(blink ? 1 : 2);
  // Two colour bytes can look the same in a mode, such as two dark foregrounds in monochrome, and
  // then no SGR is needed.
  if (parameters == 0) return 0;
  return 2 + length + (parameters - 1) + 1;  // ESC [ ... m
}

std::size_t ChangedCellsBound::moveCost(const console::TextScreen& screen, const State& state,
                                        int row, int column) {
  const int fromRow = state.cursorRow;
  const int fromColumn = state.cursorColumn;
  // Row 1 and column 1 are defaults: row 5, column 1 takes 4 bytes (ESC [ 5 H), and row 1, column
  // 10 takes 6 (ESC [ ; 10 H).
  const std::size_t cup = 3 + (row != 1 ? digits(row) : 0) + (column != 1 ? 1 + digits(column) : 0);
  // From an unknown position only a move that sets both row and column is certain to arrive.
  if (fromRow == 0) return cup;
  if (fromRow == row && fromColumn == column) return 0;
  std::size_t best = cup;
  if (fromRow == row) {
    best = std::min(best, 3 + digits(column));  // CHA
    if (column > fromColumn) {
      best = std::min(best, countedMove(column - fromColumn));
      std::size_t resent = 0;
      for (int skipped = fromColumn; skipped < column; ++skipped) {
        resent += glyphBytes(screen.cell(row, skipped).character);
      }
      best = std::min(best, resent);
    } else {
      best = std::min(best, countedMove(fromColumn - column));
      best = std::min<std::size_t>(best, static_cast<std::size_t>(fromColumn - column));  // BS
    }
    if (column == 1) best = std::min<std::size_t>(best, 1);  // CR
  } else {
    best = std::min(best, 3 + digits(row));  // VPA
    if (row > fromRow) {
      const auto down = static_cast<std::size_t>(row - fromRow);
      if (column == 1) best = std::min(best, 1 + down);  // CR, LF...
      if (column == fromColumn) {
        best = std::min(best, down);  // LF...
        best = std::min(best, countedMove(row - fromRow));
      }
    } else if (column == fromColumn) {
      best = std::min(best, countedMove(fromRow - row));
    }
  }
  return best;
}

bool ChangedCellsBound::changed(const console::TextScreen& screen, int row, int column) const {
  return !havePrevious_ || !(previous_.cell(row, column) == screen.cell(row, column));
}

std::size_t ChangedCellsBound::cellsCost(const console::TextScreen& screen, int row, int from,
                                         int to, State& state) const {
  std::size_t bytes = 0;
  for (int column = from; column <= to; ++column) {
    // A skipped cell leaves the state alone, so the next changed cell pays for one move across the
    // whole gap.
    if (!changed(screen, row, column)) continue;
    const console::Cell& cell = screen.cell(row, column);
    // Within a run the cursor already stands on the cell, and the move costs nothing.
    bytes += moveCost(screen, state, row, column);
    if (!state.penKnown || state.pen != cell.attribute) {
      bytes += sgrCost(state, cell.attribute);
      state.pen = cell.attribute;
      state.penKnown = true;
    }
    bytes += glyphBytes(cell.character);
    state.cursorRow = row;
    state.cursorColumn = std::min(column + 1, console::screenColumns);
  }
  return bytes;
}

// Needs every cell from first to the row's end to be a blank of one colour byte, which next makes
// sure of. ESC [ K does not move the cursor, so the state stays at first rather than at the row's
// end.
std::size_t ChangedCellsBound::eraseCost(const console::TextScreen& screen, int row, int first,
                                         State& state) const {
  const std::uint8_t blank = screen.cell(row, first).attribute;
  std::size_t bytes = moveCost(screen, state, row, first);
  if (!state.penKnown || state.pen != blank) {
    bytes += sgrCost(state, blank);
    state.pen = blank;
    state.penKnown = true;
  }
  state.cursorRow = row;
  state.cursorColumn = first;
  return bytes + 3;  // ESC [ K
}

std::size_t ChangedCellsBound::next(const console::TextScreen& screen) {
  std::size_t bytes = 0;
  for (int row = 1; row <= console::screenRows; ++row) {
    // First column of the blank end: 81 when the row has none or erasing is off, and 1 when the
    // whole row is blank.
    int tail = console::screenColumns + 1;
    if (eraseRowEnds_) {
      const std::uint8_t attribute = screen.cell(row, console::screenColumns).attribute;
      while (tail > 1) {
        const console::Cell& cell = screen.cell(row, tail - 1);
        if ((cell.character != ' ' && cell.character != 0) || cell.attribute != attribute) break;
        --tail;
      }
    }
    bytes += cellsCost(screen, row, 1, tail - 1, state_);
    int first = tail;
    while (first <= console::screenColumns && !changed(screen, row, first)) ++first;
    if (first > console::screenColumns) continue;
    // Both ways are priced on copies, since they can leave the cursor in different places, and
    // only the chosen one becomes state_. With pen and cursor already right, ten changed blanks
    // cost 10 bytes as cells and 3 by erasing; a tie goes to the cells.
    State byCells = state_;
    State byErasing = state_;
    const std::size_t cells = cellsCost(screen, row, first, console::screenColumns, byCells);
    const std::size_t erasing = eraseCost(screen, row, first, byErasing);
    if (erasing < cells) {
      bytes += erasing;
      state_ = byErasing;
    } else {
      bytes += cells;
      state_ = byCells;
    }
  }
  // Replaced only after the last row, because changed compares with it throughout.
  previous_ = screen;
  havePrevious_ = true;
  return bytes;
}

const char* colorModeName(ColorMode mode) {
  switch (mode) {
    case ColorMode::TrueColor:
      return "truecolor";
    case ColorMode::Palette256:
      return "256 colours";
    case ColorMode::Ansi16:
      return "16 colours";
    case ColorMode::Ansi8:
      return "8 colours + bold";
    case ColorMode::Monochrome:
      return "monochrome";
  }
  return "?";
}

}  // namespace veldran::bench
