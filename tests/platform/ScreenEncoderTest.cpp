// The renderer's bytes, read back through a real terminal emulator: whatever the encoder
// sends, the emulator must end up showing exactly the console's cells and colours.

#include "platform/common/ScreenEncoder.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/TextScreen.h"
#include "platform/common/CodePage437.h"

namespace veldran::platform {
namespace {

using console::TextScreen;

struct VTermDeleter {
  void operator()(VTerm* vt) const { vterm_free(vt); }
};

// A terminal emulator of a given size with autowrap off, as the program sets it.
// It keeps the text of the rows scrolled off its top, as a terminal's scrollback does.
class Emulator {
 public:
  Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    callbacks_.sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
      std::string text;
      for (int column = 0; column < columns; ++column) {
        const std::uint32_t character = cells[column].chars[0];
        text.push_back(character == 0 ? ' ' : static_cast<char>(character));
      }
      static_cast<Emulator*>(user)->scrollback_.push_back(
          text.substr(0, text.find_last_not_of(' ') + 1));
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    feed("\x1b[?7l");
  }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  void feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  void resize(int rows, int columns) { vterm_set_size(vt_.get(), rows, columns); }
  [[nodiscard]] VTermScreenCell cell(int row, int column) const {
    VTermScreenCell result{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &result);
    return result;
  }
  [[nodiscard]] std::string rowText(int row, int columns) const {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
      const std::uint32_t character = cell(row, column).chars[0];
      text.push_back(character == 0 ? ' ' : static_cast<char>(character));
    }
    return text;
  }
  [[nodiscard]] console::Position cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &position);
    return {position.row + 1, position.col + 1};
  }
  [[nodiscard]] const std::vector<std::string>& scrollback() const { return scrollback_; }

 private:
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::vector<std::string> scrollback_;
};

// The colour index a palette mode must use for a PC colour.
int ansiIndex(int pc, bool bright) {
  return ((pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2) + (bright ? 8 : 0);
}

void expectColor(const VTermColor& got, int pcColor, ColorMode mode, const char* what, int row,
                 int column) {
  SCOPED_TRACE(std::string(what) + " at " + std::to_string(row) + "," + std::to_string(column));
  if (mode == ColorMode::TrueColor) {
    ASSERT_TRUE(VTERM_COLOR_IS_RGB(&got));
    const console::Rgb want = console::pcPalette[static_cast<std::size_t>(pcColor)];
    EXPECT_EQ(got.rgb.red, want.red);
    EXPECT_EQ(got.rgb.green, want.green);
    EXPECT_EQ(got.rgb.blue, want.blue);
  } else if (mode == ColorMode::Ansi16) {
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got));
    EXPECT_EQ(got.indexed.idx, ansiIndex(pcColor & 7, pcColor >= 8));
  } else {
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got));
    EXPECT_GE(got.indexed.idx, 16);  // never the themed sixteen
    // The nearest entries of the colour cube and grey ramp for the quiz's own colours.
    const std::pair<int, int> nearest[] = {{0, 16},  {1, 19},   {4, 124},
                                           {7, 248}, {14, 227}, {15, 231}};
    for (const auto& [pc, index] : nearest) {
      if (pc == pcColor) {
        EXPECT_EQ(got.indexed.idx, index) << "PC colour " << pc;
      }
    }
  }
}

// The grid from `firstRow` on, from the emulator's first row on.
void expectShows(const Emulator& emulator, const TextScreen& screen, ColorMode mode,
                 int visibleRows, int visibleColumns, int firstRow = 1) {
  for (int row = 1; row <= visibleRows; ++row) {
    for (int column = 1; column <= visibleColumns; ++column) {
      const console::Cell& want = screen.cell(row + firstRow - 1, column);
      const VTermScreenCell got = emulator.cell(row, column);
      const char32_t glyph = fromCodePage437(want.character);
      ASSERT_EQ(got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]), glyph)
          << "character at " << row << "," << column;
      const console::CellColors colors = console::colorsOf(want.attribute);
      expectColor(got.fg, colors.foreground, mode, "foreground", row, column);
      expectColor(got.bg, colors.background, mode, "background", row, column);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// A few screens in the quiz's own colours, each drawn over the last.
void drawScreen(TextScreen& screen, int variant) {
  screen.setColors({7, 1, 1});
  screen.clearScreen();
  screen.setColors({4, 7, 1});
  screen.writeLine(std::string("The Quorblaxitude test !!!") + std::string(54, ' '));
  screen.setColors({7, 1, 1});
  for (int line = 0; line < 8 + variant; ++line) {
    screen.writeLine(std::string(static_cast<std::size_t>(20 + (line * 13 + variant * 7) % 61),
                                 static_cast<char>('a' + (line + variant) % 26)));
    if (line == 3) screen.setColors({.foreground = 15});
    if (line == 4) screen.setColors({.foreground = 7});
  }
  screen.writeText("\x01\x7f\xb0\xdb\xe1");  // glyphs beyond ASCII
}

struct ModeCase {
  ColorMode mode;
  const char* name;
  friend void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }
};

class EncoderThroughEmulator : public ::testing::TestWithParam<ModeCase> {};

TEST_P(EncoderThroughEmulator, EveryScreenArrivesExactlyAndNothingIsSentTwice) {
  const ColorMode mode = GetParam().mode;
  for (const auto& [rows, columns] :
       {std::pair{25, 80}, std::pair{30, 100}, std::pair{24, 80}, std::pair{60, 200}}) {
    for (const bool erase : {false, true}) {
      SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns) +
                   (erase ? ", erasing in the background colour" : ""));
      Emulator emulator(rows, columns);
      ScreenEncoder encoder({mode, erase});
      encoder.resize(rows, columns);
      TextScreen screen;
      for (int variant = 0; variant < 5; ++variant) {
        drawScreen(screen, variant);
        std::string bytes;
        encoder.encode(screen, bytes);
        emulator.feed(bytes);
        expectShows(emulator, screen, mode, std::min(rows, 25), std::min(columns, 80));
        if (::testing::Test::HasFatalFailure()) return;
        // The terminal's cursor stands at the write position, for screen readers and the like.
        EXPECT_EQ(emulator.cursor(), screen.cursor()) << "variant " << variant;
        std::string again;
        encoder.encode(screen, again);
        EXPECT_TRUE(again.empty()) << "an unchanged screen sent " << again.size() << " bytes";
      }
      // The border is untouched by the grid's erases.
      if (columns > 80) expectColor(emulator.cell(1, 81).bg, 1, mode, "border", 1, 81);
    }
  }
}

// Where the terminal erases in the background colour, a new screen costs the same on a wide
// terminal as on one of 80 columns: the blank ends of the grid's rows are erased up to the
// grid's edge, not written as spaces, and the border, painted once, is left alone.
TEST(ScreenEncoder, ANewScreenCostsNearlyTheSameAtAnyWidth) {
  // Long lines, then short ones over them: the rest of each row turns blank.
  auto drawLines = [](TextScreen& screen, std::size_t length) {
    screen.setColors({7, 1, 1});
    screen.clearScreen();
    for (int line = 0; line < 20; ++line) screen.writeLine(std::string(length, 'x'));
  };
  auto bytesOfNewScreens = [&](int rows, int columns) {
    ScreenEncoder encoder({ColorMode::Palette256, true});
    encoder.resize(rows, columns);
    TextScreen screen;
    std::string bytes;
    drawLines(screen, 78);
    encoder.encode(screen, bytes);
    std::size_t total = 0;
    for (const std::size_t length : {5, 78, 5}) {
      drawLines(screen, length);
      bytes.clear();
      encoder.encode(screen, bytes);
      total += bytes.size();
    }
    return total;
  };
  const std::size_t narrow = bytesOfNewScreens(25, 80);
  for (const auto& [rows, columns] : {std::pair{60, 200}, std::pair{1000, 2000}}) {
    const std::size_t wide = bytesOfNewScreens(rows, columns);
    EXPECT_LE(wide * 10, narrow * 11)
        << rows << "x" << columns << ": " << wide << " B against " << narrow << " B at 80x25";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EncoderThroughEmulator,
                         ::testing::Values(ModeCase{ColorMode::TrueColor, "truecolor"},
                                           ModeCase{ColorMode::Palette256, "palette256"},
                                           ModeCase{ColorMode::Ansi16, "ansi16"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenEncoder, SendsNothingBeforeTheFirstScreenOperation) {
  ScreenEncoder encoder({ColorMode::TrueColor, false});
  TextScreen screen;
  std::string bytes;
  encoder.encode(screen, bytes);
  EXPECT_TRUE(bytes.empty());
}

TEST(ScreenEncoder, FillsEverythingOutsideTheGridWithTheBorderColour) {
  for (const bool erase : {false, true}) {
    Emulator emulator(30, 100);
    ScreenEncoder encoder({ColorMode::TrueColor, erase});
    encoder.resize(30, 100);
    TextScreen screen;
    screen.setColors({7, 1, 1});
    screen.clearScreen();
    std::string bytes;
    encoder.encode(screen, bytes);
    emulator.feed(bytes);
    for (const auto& [row, column] :
         {std::pair{1, 81}, std::pair{25, 100}, std::pair{26, 1}, std::pair{30, 100}}) {
      expectColor(emulator.cell(row, column).bg, 1, ColorMode::TrueColor, "border", row, column);
    }
    screen.setColors({7, 0, 0});  // the border follows the setting at once
    bytes.clear();
    encoder.encode(screen, bytes);
    emulator.feed(bytes);
    expectColor(emulator.cell(28, 50).bg, 0, ColorMode::TrueColor, "border", 28, 50);
  }
}

TEST(ScreenEncoder, RandomChangesArriveExactly) {
  std::mt19937 random(7);
  Emulator emulator(25, 80);
  ScreenEncoder encoder({ColorMode::Palette256, false});
  TextScreen screen;
  screen.clearScreen();
  for (int round = 0; round < 200; ++round) {
    const int writes = static_cast<int>(random() % 6);
    for (int i = 0; i < writes; ++i) {
      screen.setColors({static_cast<std::int16_t>(random() % 32),
                        static_cast<std::int16_t>(random() % 8), std::nullopt});
      screen.writeText(std::string(random() % 90, static_cast<char>(random() % 256)));
      if (random() % 3 == 0) screen.endLine();
    }
    std::string bytes;
    encoder.encode(screen, bytes);
    emulator.feed(bytes);
    if (round % 20 == 0) {
      // Characters only: blinking cells are also checked as colours by the tests above.
      for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
          const VTermScreenCell got = emulator.cell(row, column);
          const char32_t want = fromCodePage437(screen.cell(row, column).character);
          ASSERT_EQ(got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]), want)
              << "round " << round << " at " << row << "," << column;
        }
      }
    }
  }
}

// A question whose last lines reach row 24, then a break's report and the closing prompt,
// which the teletype writes on the rows below: the prompt stands on row 25.
void drawReportOnTheLastRows(TextScreen& screen) {
  screen.setColors({7, 1, 1});
  screen.clearScreen();
  for (int line = 1; line <= 24; ++line) screen.writeLine("line " + std::to_string(line));
  for (const char character : std::string_view("*Break*")) {
    screen.teletypeWrite(static_cast<std::uint8_t>(character));
  }
  screen.teletypeLineEnd();
  screen.followReportLineEnd();
  for (const char character : std::string_view("Hit any key to return to system")) {
    screen.teletypeWrite(static_cast<std::uint8_t>(character));
  }
}

TEST(ScreenEncoder, ShowsRowsTwoToTwentyFiveOnTwentyFourRowsOnlyWhenRowTwentyFiveHoldsText) {
  Emulator emulator(24, 80);
  ScreenEncoder encoder({ColorMode::TrueColor, false});
  encoder.resize(24, 80);
  TextScreen screen;
  drawScreen(screen, 0);
  std::string bytes;
  encoder.encode(screen, bytes);
  emulator.feed(bytes);
  expectShows(emulator, screen, ColorMode::TrueColor, 24, 80, 1);

  drawReportOnTheLastRows(screen);
  ASSERT_EQ(screen.cell(25, 1).character, 'H');
  bytes.clear();
  encoder.encode(screen, bytes);
  emulator.feed(bytes);
  expectShows(emulator, screen, ColorMode::TrueColor, 24, 80, 2);
  EXPECT_EQ(emulator.rowText(24, 31), "Hit any key to return to system");
  EXPECT_EQ(emulator.cursor(), (console::Position{screen.cursor().row - 1, 1}));
  bytes.clear();
  encoder.encode(screen, bytes);
  EXPECT_TRUE(bytes.empty());

  // Cleared again, row 25 holds nothing: back to rows 1 to 24.
  drawScreen(screen, 1);
  bytes.clear();
  encoder.encode(screen, bytes);
  emulator.feed(bytes);
  expectShows(emulator, screen, ColorMode::TrueColor, 24, 80, 1);
}

struct NoticeCase {
  const char* name;
  int rows;
  int columns;
  std::vector<std::string> lines;  // the notice's rows, as they stand
  int firstRow;
};

// Below 80 by 24 the grid would be cut: one notice instead, centred; and the grid, whole, as
// soon as the terminal is large enough again, with nothing of the notice left.
TEST(ScreenEncoder, ShowsANoticeOnATerminalTooSmallForTheGrid) {
  const NoticeCase cases[] = {
      {"narrower and lower",
       20,
       70,
       {"The Quorblaxitude test needs 80 x 24; this terminal is 70 x 20"},
       10},
      {"one column short",
       30,
       79,
       {"The Quorblaxitude test needs 80 x 24; this terminal is 79 x 30"},
       15},
      {"one row short, wide",
       23,
       200,
       {"The Quorblaxitude test needs 80 x 24; this terminal is 200 x 23"},
       12},
      {"too narrow for one row",
       10,
       40,
       {"The Quorblaxitude test needs 80 x 24;", "this terminal is 40 x 10"},
       5},
      {"too narrow for either row", 6, 20, {"The Quorblaxitude te", "this terminal is 20 "}, 3},
      {"a single cell", 1, 1, {"T"}, 1},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator emulator(c.rows, c.columns);
    ScreenEncoder encoder({ColorMode::TrueColor, false});
    encoder.resize(c.rows, c.columns);
    TextScreen screen;
    drawScreen(screen, 0);
    std::string bytes;
    encoder.encode(screen, bytes);
    emulator.feed(bytes);
    for (int row = 1; row <= c.rows; ++row) {
      const std::string text = emulator.rowText(row, c.columns);
      const auto line = static_cast<std::size_t>(row - c.firstRow);
      if (row < c.firstRow || line >= c.lines.size()) {
        EXPECT_EQ(text.find_first_not_of(' '), std::string::npos) << "row " << row;
        continue;
      }
      const std::string& want = c.lines[line];
      const std::size_t start = (static_cast<std::size_t>(c.columns) - want.size()) / 2;
      EXPECT_EQ(text.substr(start, want.size()), want) << "row " << row;
      EXPECT_EQ(text.find_first_not_of(' '), start) << "row " << row;
    }
    // Some terminals keep what a whole-screen erase clears in their scrollback: the notice
    // erases row by row, so that only the shell's rows go there.
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    // Nothing more while it stands, whatever the console draws meanwhile.
    drawScreen(screen, 1);
    bytes.clear();
    encoder.encode(screen, bytes);
    EXPECT_TRUE(bytes.empty());

    const int rows = std::max(c.rows, 25);
    const int columns = std::max(c.columns, 80);
    emulator.resize(rows, columns);
    encoder.resize(rows, columns);
    bytes.clear();
    encoder.encode(screen, bytes);
    emulator.feed(bytes);
    expectShows(emulator, screen, ColorMode::TrueColor, 25, 80);
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    for (int row = 1; row <= rows; ++row) {
      EXPECT_EQ(emulator.rowText(row, columns).find("Quorblaxitude test needs"), std::string::npos)
          << "row " << row;
    }
  }
}

TEST(ScreenEncoder, PutsTheCursorBelowTheNoticeAtTheEnd) {
  ScreenEncoder encoder({ColorMode::TrueColor, false});
  encoder.resize(20, 70);
  TextScreen screen;
  drawScreen(screen, 0);
  std::string bytes;
  encoder.encode(screen, bytes);
  EXPECT_EQ(encoder.terminalPosition(screen.cursor()), (console::Position{11, 1}));
}

// On a huge terminal the border is painted as far as the margin and no further, so a frame
// costs no more than on a terminal just past the margin, whatever the size.
TEST(ScreenEncoder, PaintsTheBorderNoFurtherThanItsMargin) {
  constexpr int marginRows = 25 + ScreenEncoder::borderMarginRows;
  constexpr int marginColumns = 80 + ScreenEncoder::borderMarginColumns;
  for (const bool erase : {false, true}) {
    SCOPED_TRACE(erase ? "erasing in the background colour" : "painting spaces");
    TextScreen screen;
    drawScreen(screen, 0);
    auto frameAt = [&](int rows, int columns) {
      ScreenEncoder encoder({ColorMode::TrueColor, erase});
      encoder.resize(rows, columns);
      std::string bytes;
      encoder.encode(screen, bytes);
      return bytes;
    };
    const std::size_t pastMargin = frameAt(marginRows + 1, marginColumns + 1).size();
    for (const auto& [rows, columns] : {std::pair{10'000, 10'000}, std::pair{65'535, 65'535},
                                        std::pair{30, 65'535}, std::pair{65'535, 100}}) {
      SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
      EXPECT_LE(frameAt(rows, columns).size(), pastMargin);
    }
    EXPECT_LT(pastMargin, std::size_t{40'000});

    // Read back: the border stands inside the margin, nothing outside it.
    const int rows = marginRows + 5;
    const int columns = marginColumns + 5;
    Emulator emulator(rows, columns);
    emulator.feed(frameAt(rows, columns));
    expectShows(emulator, screen, ColorMode::TrueColor, 25, 80);
    for (const auto& [row, column] : {std::pair{1, 81}, std::pair{25, marginColumns},
                                      std::pair{26, 1}, std::pair{marginRows, marginColumns}}) {
      expectColor(emulator.cell(row, column).bg, 1, ColorMode::TrueColor, "border", row, column);
    }
    for (const auto& [row, column] : {std::pair{1, marginColumns + 1}, std::pair{marginRows + 1, 1},
                                      std::pair{rows, columns}}) {
      const VTermScreenCell cell = emulator.cell(row, column);
      EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
          << "painted past the margin at " << row << "," << column;
    }
  }
}

struct HistoryCase {
  const char* name;
  std::string shell;  // what the shell showed before the program started
  int rows;
  std::vector<std::string> kept;  // the rows that went into the scrollback
};

// Before its first paint the program scrolls the shell's rows, down to the start-up cursor's
// row, into the scrollback, so that the history is kept; at most one screenful.
TEST(ScreenEncoder, ScrollsTheShellsRowsIntoTheScrollbackBeforeTheFirstPaint) {
  std::string screenful;
  std::vector<std::string> screenfulKept;
  for (int line = 1; line <= 30; ++line) {
    screenful += "line " + std::to_string(line) + "\r\n";
    if (line > 6) screenfulKept.push_back("line " + std::to_string(line));
  }
  std::vector<std::string> lastRowKept(24, "");
  lastRowKept.front() = "first";
  const HistoryCase cases[] = {
      {"the prompt and two lines above it",
       "one\r\ntwo\r\n$ veldran\r\n",
       25,
       {"one", "two", "$ veldran"}},
      {"the cursor on the top row", "", 25, {}},
      // The emulator itself scrolled the first six lines off; a screenful of rows is kept.
      {"a full screen", screenful, 25, screenfulKept},
      {"a terminal of 24 rows", "one\r\n", 24, {"one"}},
      // The cursor's own row is painted over, wherever on it the cursor stands.
      {"the cursor after text on its row", "one\r\ntwo\r\n$ ", 25, {"one", "two"}},
      {"the cursor on the last row", "first" + std::string(24, '\n') + "\r$ ", 25, lastRowKept},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator emulator(c.rows, 80);
    emulator.feed(c.shell);
    const std::size_t before = emulator.scrollback().size();
    ScreenEncoder encoder({ColorMode::TrueColor, false});
    encoder.resize(c.rows, 80);
    encoder.keepHistoryAboveCursor();
    TextScreen screen;
    drawScreen(screen, 0);
    std::string bytes;
    encoder.encode(screen, bytes);
    emulator.feed(bytes);
    const std::vector<std::string> kept(emulator.scrollback().begin() + static_cast<long>(before),
                                        emulator.scrollback().end());
    EXPECT_EQ(kept, c.kept);
    expectShows(emulator, screen, ColorMode::TrueColor, std::min(c.rows, 25), 80);
    // Only once: not on a repaint after a resize or a stop.
    encoder.invalidate();
    drawScreen(screen, 1);
    bytes.clear();
    encoder.encode(screen, bytes);
    emulator.feed(bytes);
    EXPECT_EQ(emulator.scrollback().size(), before + c.kept.size());
  }
}

}  // namespace
}  // namespace veldran::platform
