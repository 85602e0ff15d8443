#include "platform/common/ScreenEncoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/common/CodePage437.h"
#include "platform/common/Utf8.h"

namespace veldran::platform {
namespace {

using console::Cell;
static_assert(sizeof(Cell) == 2, "a row of cells is compared as plain bytes");
using console::pcPalette;
using console::Rgb;

constexpr std::string_view csi = "\x1b[";

void appendNumber(std::string& out, int value) {
  std::array<char, 12> digits{};
  const auto result = std::to_chars(digits.begin(), digits.end(), value);
  out.append(digits.data(), result.ptr);
}

constexpr int digitCount(int value) {
  return value >= 100 ? 3 : value >= 10 ? 2 : 1;
}

// PC colour numbers order their bits blue, green, red; ANSI's order red, green, blue.
constexpr int ansiColor(int pcColor) {
  return (pcColor & 2) | ((pcColor & 1) << 2) | ((pcColor & 4) >> 2);
}

constexpr int squared(int value) {
  return value * value;
}

// The nearest entry of the 256-colour table's cube (16 to 231) or grey ramp (232 to 255);
// never 0 to 15, which colour themes repaint.
constexpr int nearestPaletteEntry(Rgb color) {
  constexpr std::array<int, 6> levels = {0, 95, 135, 175, 215, 255};
  auto nearestLevel = [&](int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (squared(levels[i] - value) < squared(levels[best] - value)) best = i;
    }
    return best;
  };
  const int r = nearestLevel(color.red);
  const int g = nearestLevel(color.green);
  const int b = nearestLevel(color.blue);
  const int cubeDistance = squared(levels[r] - color.red) + squared(levels[g] - color.green) +
                           squared(levels[b] - color.blue);
  int bestGrey = 0;
  int greyDistance = 1 << 30;
  for (int i = 0; i < 24; ++i) {
    const int level = 8 + 10 * i;
    const int distance =
        squared(level - color.red) + squared(level - color.green) + squared(level - color.blue);
    if (distance < greyDistance) {
      greyDistance = distance;
      bestGrey = i;
    }
  }
  return greyDistance < cubeDistance ? 232 + bestGrey : 16 + 36 * r + 6 * g + b;
}

constexpr std::array<int, 16> paletteEntries = [] {
  std::array<int, 16> entries{};
  for (std::size_t i = 0; i < 16; ++i) entries[i] = nearestPaletteEntry(pcPalette[i]);
  return entries;
}();

// Light backgrounds show as reverse video on a monochrome terminal.
constexpr bool isLight(int pcColor) {
  const Rgb c = pcPalette[static_cast<std::size_t>(pcColor)];
  return 299 * c.red + 587 * c.green + 114 * c.blue > 85'000;
}

class SgrBuilder {
 public:
  explicit SgrBuilder(std::string& out) : out_(out) {}
  void add(int parameter) {
    out_.append(first_ ? csi : ";");
    first_ = false;
    appendNumber(out_, parameter);
  }
  void addColor(int selector, ColorMode mode, int pcColor) {
    if (mode == ColorMode::TrueColor) {
      const Rgb c = pcPalette[static_cast<std::size_t>(pcColor)];
      for (const int parameter : {selector, 2, int{c.red}, int{c.green}, int{c.blue}})
        add(parameter);
    } else {
      for (const int parameter : {selector, 5, paletteEntries[static_cast<std::size_t>(pcColor)]}) {
        add(parameter);
      }
    }
  }
  ~SgrBuilder() {
    if (!first_) out_.push_back('m');
  }
  SgrBuilder(const SgrBuilder&) = delete;
  SgrBuilder& operator=(const SgrBuilder&) = delete;

 private:
  std::string& out_;
  bool first_ = true;
};

// Every byte of the screen shows as its code page 437 glyph; control codes never reach the
// terminal as controls.
const std::array<std::string, 256>& glyphs() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> result;
    for (int byte = 0; byte < 256; ++byte) {
      appendUtf8(result[static_cast<std::size_t>(byte)],
                 fromCodePage437(static_cast<std::uint8_t>(byte)));
    }
    return result;
  }();
  return table;
}

}  // namespace

int paletteEntryOf(int pcColor) {
  return paletteEntries[static_cast<std::size_t>(pcColor)];
}

bool isLightColor(int pcColor) {
  return isLight(pcColor);
}

ScreenEncoder::ScreenEncoder(EncoderOptions options)
    : options_(options),
      shown_(static_cast<std::size_t>(console::screenRows * console::screenColumns)) {}

void ScreenEncoder::resize(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  invalidate();
}

void ScreenEncoder::invalidate() {
  shownValid_ = false;
  shownBorder_ = -1;
  pen_.known = false;
  cursorRow_ = 0;
  noticeShown_ = false;
}

void ScreenEncoder::keepHistoryAboveCursor() {
  keepHistory_ = true;
}

void ScreenEncoder::setColorMode(ColorMode colors) {
  options_.colors = colors;
  invalidate();
}

void ScreenEncoder::encode(const console::TextScreen& screen, std::string& out) {
  if (!screen.touched()) return;  // the display still shows what it showed at start
  pushHistory(out);
  painted_ = true;
  if (tooSmall()) {
    encodeNotice(out);
    return;
  }
  if (clearBeforeGrid_) {
    eraseRows(out);
    clearBeforeGrid_ = false;
  }
  const int offset = firstShownRow(screen) - 1;
  if (offset != rowOffset_) {
    // Every row moves up or down on the terminal: all of them are sent again.
    rowOffset_ = offset;
    shownValid_ = false;
  }
  if (screen.border() != shownBorder_) encodeBorder(screen.border(), out);
  encodeCells(screen, out);
  shownValid_ = true;
  const console::Position cursor = terminalPosition(screen.cursor());
  moveTo(cursor.row, cursor.column, out);
}

// A line feed on the terminal's last row scrolls its top row into the scrollback. From the
// cursor's row, one line feed fewer than the terminal has rows first moves down to the last
// row and then scrolls once for each row above the cursor, keeping them all, in order. The
// output is raw: a line feed only moves down, so the carriage return comes first.
void ScreenEncoder::pushHistory(std::string& out) {
  if (!keepHistory_) return;
  keepHistory_ = false;
  const int feeds = std::min(rows_ - 1, mostHistoryRows);
  out.push_back('\r');
  out.append(static_cast<std::size_t>(feeds), '\n');
  // On the last row, unless the terminal has more rows than the feeds.
  cursorRow_ = feeds == rows_ - 1 ? rows_ : 0;
  cursorColumn_ = 1;
}

// One notice, centred, on a terminal cleared to its own colours; on two rows when one is too
// narrow for it, each cut to the terminal's width.
void ScreenEncoder::encodeNotice(std::string& out) {
  if (noticeShown_) return;
  noticeShown_ = true;
  clearBeforeGrid_ = true;
  shownValid_ = false;
  shownBorder_ = -1;
  eraseRows(out);

  std::string needs = "The Quorblaxitude test needs ";
  appendNumber(needs, smallestColumns);
  needs.append(" x ");
  appendNumber(needs, smallestRows);
  needs.push_back(';');
  std::string size = "this terminal is ";
  appendNumber(size, columns_);
  size.append(" x ");
  appendNumber(size, rows_);
  const std::string whole = needs + " " + size;
  const auto width = static_cast<std::size_t>(columns_);
  std::array<std::string_view, 2> lines{whole, {}};
  std::size_t lineCount = 1;
  if (whole.size() > width && rows_ > 1) {
    lines = {needs, size};
    lineCount = 2;
  }

  const int top = (rows_ - static_cast<int>(lineCount)) / 2 + 1;
  for (std::size_t index = 0; index < lineCount; ++index) {
    const std::string_view line = lines[index].substr(0, width);
    const int column = (columns_ - static_cast<int>(line.size())) / 2 + 1;
    moveTo(top + static_cast<int>(index), column, out);
    out.append(line);
    cursorRow_ = 0;
  }
  rowBelowNotice_ = std::min(top + static_cast<int>(lineCount), rows_);
}

// Erases the rows the grid, its border or the notice may stand on, row by row in the
// terminal's own colours: a terminal that keeps what a whole-screen erase clears in its
// scrollback keeps nothing of the program's from this.
void ScreenEncoder::eraseRows(std::string& out) {
  out.append("\x1b[0m");
  pen_.known = false;
  const int rows = std::min(rows_, console::screenRows + borderMarginRows);
  for (int row = 1; row <= rows; ++row) {
    moveTo(row, 1, out);
    out.append("\x1b[2K");
  }
}

// At exactly the smallest size the text window is shown, or rows 2 to 25 when row 25 holds
// text (a closing prompt after a report on the last rows), so that nothing written is hidden.
int ScreenEncoder::firstShownRow(const console::TextScreen& screen) const {
  if (rows_ >= console::screenRows) return 1;
  for (int column = 1; column <= console::screenColumns; ++column) {
    const std::uint8_t character = screen.cell(console::screenRows, column).character;
    if (character != ' ' && character != 0) return console::screenRows - rows_ + 1;
  }
  return 1;
}

console::Position ScreenEncoder::terminalPosition(console::Position position) const {
  if (tooSmall()) return {rowBelowNotice_, 1};
  return {std::clamp(position.row - rowOffset_, 1, std::min(rows_, console::screenRows)),
          std::clamp(position.column, 1, std::min(columns_, console::screenColumns))};
}

void ScreenEncoder::encodeCells(const console::TextScreen& screen, std::string& out) {
  const int lastRow = std::min(console::screenRows, rowOffset_ + rows_);
  const int visibleColumns = std::min(columns_, console::screenColumns);
  for (int row = rowOffset_ + 1; row <= lastRow; ++row) {
    // Cells are two plain bytes each and a row's cells lie side by side: an unchanged row is
    // passed over in one comparison.
    if (shownValid_ && std::memcmp(&shown_[shownIndex(row, 1)], &screen.cell(row, 1),
                                   static_cast<std::size_t>(visibleColumns) * sizeof(Cell)) == 0) {
      continue;
    }
    const int tail = erasableTail(screen, row, visibleColumns);
    encodeRange(screen, row, 1, tail - 1, out, std::string::npos);
    if (tail <= visibleColumns) encodeTail(screen, row, tail, visibleColumns, out);
  }
}

bool ScreenEncoder::encodeRange(const console::TextScreen& screen, int row, int from, int to,
                                std::string& out, std::size_t limit) {
  const int terminalRow = row - rowOffset_;
  for (int column = from; column <= to; ++column) {
    const Cell& cell = screen.cell(row, column);
    Cell& shown = shown_[shownIndex(row, column)];
    if (shownValid_ && shown == cell) continue;
    if (out.size() > limit) return false;
    if (cursorRow_ == terminalRow && column > cursorColumn_ &&
        cheaperToRewrite(screen, row, cursorColumn_, column - 1)) {
      for (int skipped = cursorColumn_; skipped < column; ++skipped) {
        putCharacter(screen.cell(row, skipped).character, out);
      }
      cursorColumn_ = column;
    } else {
      moveTo(terminalRow, column, out);
    }
    setPen(cell.attribute, out);
    putCharacter(cell.character, out);
    shown = cell;
    // No further than the limit allows: past it the bytes are thrown away.
    const int runEnd =
        limit == std::string::npos
            ? to
            : std::min(to, column + static_cast<int>(limit - std::min(limit, out.size())) + 1);
    column = appendPrintableRun(screen, row, column + 1, runEnd, cell.attribute, out) - 1;
    // With autowrap off the cursor stays on the terminal's last column.
    cursorColumn_ = std::min(column + 1, columns_);
    if (column == columns_) cursorRow_ = 0;
  }
  return out.size() <= limit;
}

// The changed cells that follow in the pen's colour, as long as they are printable ASCII, go
// out as one piece: no cursor move or colour can come between them. Returns the column after
// the last one sent.
int ScreenEncoder::appendPrintableRun(const console::TextScreen& screen, int row, int from, int to,
                                      std::uint8_t attribute, std::string& out) {
  if (from > to) return from;
  const Cell* cells = &screen.cell(row, from);
  Cell* shown = &shown_[shownIndex(row, from)];
  const auto count = static_cast<std::size_t>(to - from) + 1;
  auto printableInPen = [&](const Cell& cell) {
    return cell.attribute == attribute && cell.character >= 32 && cell.character < 127;
  };
  std::size_t length = 0;
  if (shownValid_) {
    while (length < count && printableInPen(cells[length]) && !(shown[length] == cells[length])) {
      ++length;
    }
  } else {
    while (length < count && printableInPen(cells[length])) ++length;
  }
  const std::size_t start = out.size();
  out.resize(start + length);
  char* text = out.data() + start;
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(cells[i].character);
  std::copy_n(cells, length, shown);
  return from + static_cast<int>(length);
}

// Where the blanks of one colour that end a row begin (past the row when it ends in something
// else), when the terminal can erase them: it fills erased cells with the current colours.
// On a monochrome terminal the background is reverse video, which erasing does not give.
int ScreenEncoder::erasableTail(const console::TextScreen& screen, int row,
                                int visibleColumns) const {
  if (!options_.backgroundColorErase || options_.colors == ColorMode::Monochrome) {
    return visibleColumns + 1;
  }
  const std::uint8_t attribute = screen.cell(row, visibleColumns).attribute;
  int tail = visibleColumns + 1;
  while (tail > 1) {
    const Cell& cell = screen.cell(row, tail - 1);
    if ((cell.character != ' ' && cell.character != 0) || cell.attribute != attribute) break;
    --tail;
  }
  return tail;
}

// Sends the changed cells of a row's blank tail one by one, or erases from the first of them
// to the end of the row (or of the grid), whichever takes fewer bytes: the erase is made first, and
// sending the cells stops as soon as it has cost more.
void ScreenEncoder::encodeTail(const console::TextScreen& screen, int row, int from, int to,
                               std::string& out) {
  int first = from;
  while (first <= to && shownValid_ && shown_[shownIndex(row, first)] == screen.cell(row, first)) {
    ++first;
  }
  if (first > to) return;
  const Pen penBefore = pen_;
  const int cursorRowBefore = cursorRow_;
  const int cursorColumnBefore = cursorColumn_;

  std::string& erased = tailErased_;
  erased.clear();
  moveTo(row - rowOffset_, first, erased);
  // Terminals give erased cells the whole current colour, foreground too: erasing in the
  // blank cell's own colour leaves them exactly as writing blanks would.
  setPen(screen.cell(row, first).attribute, erased);
  if (columns_ > console::screenColumns) {
    // On a wider terminal the erase stops at the grid's edge, leaving the border as it is.
    erased.append(csi);
    appendNumber(erased, to - first + 1);
    erased.push_back('X');
  } else {
    erased.append("\x1b[K");
  }
  const Pen penAfterErase = pen_;
  const int cursorRowAfterErase = cursorRow_;
  const int cursorColumnAfterErase = cursorColumn_;

  pen_ = penBefore;
  cursorRow_ = cursorRowBefore;
  cursorColumn_ = cursorColumnBefore;
  std::string& cells = tailCells_;
  cells.clear();
  if (encodeRange(screen, row, first, to, cells, erased.size())) {
    out.append(cells);
    return;
  }
  // Erased: every cell of the tail now shows what the screen holds.
  for (int column = first; column <= to; ++column) {
    shown_[shownIndex(row, column)] = screen.cell(row, column);
  }
  pen_ = penAfterErase;
  cursorRow_ = cursorRowAfterErase;
  cursorColumn_ = cursorColumnAfterErase;
  out.append(erased);
}

// Unchanged cells in the current colours are cheaper to send again than a cursor move when
// there are only a few of them.
bool ScreenEncoder::cheaperToRewrite(const console::TextScreen& screen, int row, int from,
                                     int to) const {
  if (!pen_.known) return false;
  const int gap = to - from + 1;
  const int moveCost = 3 + digitCount(gap);
  if (gap > moveCost) return false;
  std::size_t bytes = 0;
  for (int column = from; column <= to; ++column) {
    const Cell& cell = screen.cell(row, column);
    if (cell.attribute != pen_.attribute) return false;
    bytes += glyphs()[cell.character].size();
  }
  return bytes <= static_cast<std::size_t>(moveCost);
}

void ScreenEncoder::moveTo(int row, int column, std::string& out) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  if (cursorRow_ == row && column == 1) {
    out.push_back('\r');
  } else if (cursorRow_ == row && column > cursorColumn_) {
    out.append(csi);
    if (column - cursorColumn_ > 1) appendNumber(out, column - cursorColumn_);
    out.push_back('C');
  } else if (cursorRow_ > 0 && row == cursorRow_ + 1 && column == 1 && row <= rows_) {
    // The output is raw: a line feed only moves down, or to column 1 as well on a terminal in
    // newline mode, which from column 1 comes to the same.
    out.append(cursorColumn_ == 1 ? "\n" : "\r\n");
  } else {
    out.append(csi);
    if (row != 1 || column != 1) appendNumber(out, row);
    if (column != 1) {
      out.push_back(';');
      appendNumber(out, column);
    }
    out.push_back('H');
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenEncoder::setPen(std::uint8_t attribute, std::string& out) {
  if (pen_.known && pen_.attribute == attribute) return;
  const bool fresh = !pen_.known;
  const console::CellColors old = console::colorsOf(pen_.attribute);
  const console::CellColors now = console::colorsOf(attribute);
  const int foreground = now.foreground;
  const int background = now.background;
  const bool foregroundChanged = fresh || old.foreground != foreground;
  const bool backgroundChanged = fresh || old.background != background;
  const bool blinkChanged = fresh || old.blink != now.blink;

  SgrBuilder sgr(out);
  if (fresh) sgr.add(0);
  switch (options_.colors) {
    case ColorMode::TrueColor:
    case ColorMode::Palette256:
      if (foregroundChanged) sgr.addColor(38, options_.colors, foreground);
      if (backgroundChanged) sgr.addColor(48, options_.colors, background);
      break;
    case ColorMode::Ansi16:
      if (foregroundChanged) sgr.add((foreground < 8 ? 30 : 90) + ansiColor(foreground & 7));
      if (backgroundChanged) sgr.add(40 + ansiColor(background));
      break;
    case ColorMode::Ansi8: {
      const bool bright = foreground >= 8;
      if (foregroundChanged && (fresh || (old.foreground >= 8) != bright)) {
        if (bright || !fresh) sgr.add(bright ? 1 : 22);
      }
      if (foregroundChanged) sgr.add(30 + ansiColor(foreground & 7));
      if (backgroundChanged) sgr.add(40 + ansiColor(background));
      break;
    }
    case ColorMode::Monochrome: {
      const bool bright = foreground >= 8;
      const bool reverse = isLight(background);
      if (fresh || (old.foreground >= 8) != bright) {
        if (bright || !fresh) sgr.add(bright ? 1 : 22);
      }
      if (fresh || isLight(old.background) != reverse) {
        if (reverse || !fresh) sgr.add(reverse ? 7 : 27);
      }
      break;
    }
  }
  if (blinkChanged && (now.blink || !fresh)) sgr.add(now.blink ? 5 : 25);
  pen_ = {attribute, true};
}

// Draws the frame around the grid, where the terminal is larger than the grid, as far as the
// margin: past it a huge terminal is left as it is, so the frame's bytes stay bounded.
void ScreenEncoder::encodeBorder(int border, std::string& out) {
  shownBorder_ = border;
  const int paintedColumns = std::min(columns_, console::screenColumns + borderMarginColumns);
  const int paintedRows = std::min(rows_, console::screenRows + borderMarginRows);
  const bool wider = paintedColumns > console::screenColumns;
  const bool taller = paintedRows > console::screenRows;
  if ((!wider && !taller) || options_.colors == ColorMode::Monochrome) return;
  setBackgroundOnly(border, out);
  // Erasing to the end of a row or of the screen stays within the margin only when the
  // terminal ends there.
  const bool rowsEndInMargin = options_.backgroundColorErase && paintedColumns == columns_;
  if (wider) {
    for (int row = 1; row <= std::min(rows_, console::screenRows); ++row) {
      moveTo(row, console::screenColumns + 1, out);
      paintBorderRow(console::screenColumns + 1, paintedColumns, rowsEndInMargin, out);
    }
  }
  if (taller) {
    if (rowsEndInMargin && paintedRows == rows_) {
      moveTo(console::screenRows + 1, 1, out);
      out.append("\x1b[J");
    } else {
      for (int row = console::screenRows + 1; row <= paintedRows; ++row) {
        moveTo(row, 1, out);
        paintBorderRow(1, paintedColumns, rowsEndInMargin, out);
      }
    }
    cursorRow_ = 0;
  }
}

// Paints columns `from` to `to` of the row the cursor is on in the border colour: an erase to
// the end of the row, an erase of so many characters where the terminal erases in the
// background colour, spaces elsewhere.
void ScreenEncoder::paintBorderRow(int from, int to, bool eraseToEnd, std::string& out) {
  const int count = to - from + 1;
  if (eraseToEnd) {
    out.append("\x1b[K");
  } else if (options_.backgroundColorErase) {
    out.append(csi);
    appendNumber(out, count);
    out.push_back('X');
  } else {
    out.append(static_cast<std::size_t>(count), ' ');
  }
  cursorRow_ = 0;
}

// The border may be any of the sixteen colours, bright ones included.
void ScreenEncoder::setBackgroundOnly(int color, std::string& out) {
  SgrBuilder sgr(out);
  sgr.add(0);
  switch (options_.colors) {
    case ColorMode::TrueColor:
    case ColorMode::Palette256:
      sgr.addColor(48, options_.colors, color);
      break;
    case ColorMode::Ansi16:
      sgr.add((color < 8 ? 40 : 100) + ansiColor(color & 7));
      break;
    default:
      sgr.add(40 + ansiColor(color & 7));
      break;
  }
  pen_.known = false;
}

void ScreenEncoder::putCharacter(std::uint8_t character, std::string& out) {
  if (character >= 32 && character < 127) {
    out.push_back(static_cast<char>(character));  // printable ASCII is its own glyph
  } else {
    out.append(glyphs()[character]);
  }
}

void ScreenEncoder::encodeFinalCursor(console::Position position, std::string& out) {
  const console::Position shown = terminalPosition(position);
  cursorRow_ = 0;  // always move explicitly: the last move may have been a guess
  moveTo(shown.row, shown.column, out);
  out.append("\x1b[0m");
  pen_.known = false;
}

}  // namespace veldran::platform
