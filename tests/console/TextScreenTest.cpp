/*
 * Checks the model of a 25 by 80 text screen: how colours pack into an attribute byte, where
 * written text lands, and when rows scroll. The tests build a screen, drive it through its public
 * calls, and then read back cells, rows and cursor positions, all counted from 1. Rows 1 to 24
 * scroll while row 25 stays in place, and column 81 stands for a full row whose line end is still
 * pending. Many tests start from a screen cleared to attribute 0x17, so a cell written or scrolled
 * in later under other colours stands out.
 */
#include "console/TextScreen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/FakeDevices.h"

namespace veldran::console {
namespace {

using testing::rowText;

std::string repeat(char character, std::size_t count) {
  return std::string(count, character);
}

// setColors alone repaints nothing, so the clear is what gives every cell attribute 0x17 and puts
// the cursor at row 1, column 1.
TextScreen blueScreen() {
  TextScreen screen;
  screen.setColors({7, 1, 1});
  screen.clearScreen();
  return screen;
}

TEST(CellAttribute, FollowsTheColourRule) {
  struct Case {
    int foreground;
    int background;
    std::uint8_t attribute;
  };
  // A foreground of 16 or more sets the top bit, and the background fills bits 4 to 6. For {16,
  // 15} that is 0x80 for the blink, 0x70 for 15 cut to 7, and 0 for the remaining foreground,
  // together 0xF0.
  const Case cases[] = {
      {7, 1, 0x17},   {4, 7, 0x74},  {15, 1, 0x1F},
      {7, 0, 0x07},   {14, 0, 0x0E}, {31, 0, 0x8F},  // blinking bright white
      {7, 9, 0x17},                                  // only the background's low three bits count
      {16, 15, 0xF0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cellAttribute(c.foreground, c.background), c.attribute)
        << c.foreground << " on " << c.background;
  }
}

// Every colour byte reads back as the colours that make it.
TEST(CellAttribute, ReadsBackAsTheColoursThatMakeIt) {
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
  // end.
  for (int attribute = 0; attribute < 256; ++attribute) {
    const CellColors colors = colorsOf(static_cast<std::uint8_t>(attribute));
    EXPECT_LT(colors.foreground, 16);
    EXPECT_LT(colors.background, 8);
    // colorsOf splits the blink from the foreground, so 16 is added back to get the number
    // cellAttribute takes.
    EXPECT_EQ(cellAttribute(colors.foreground + (colors.blink ? 16 : 0), colors.background),
              attribute);
  }
  EXPECT_EQ(colorsOf(0x8F), (CellColors{15, 0, true}));
  EXPECT_EQ(colorsOf(0x74), (CellColors{4, 7, false}));
}

TEST(TextScreen, StartsLightGreyOnBlackAtTheDisplaysCursor) {
  TextScreen screen;
  screen.takeOver({7, 12});
  EXPECT_EQ(screen.currentAttribute(), 0x07);
  EXPECT_EQ(screen.cursor(), (Position{7, 12}));
  EXPECT_FALSE(screen.touched());
}

TEST(TextScreen, CursorOnRow25StartsOnRow24AndScrollsAtTheFirstOperation) {
  TextScreen screen;
  screen.takeOver({1, 1});
  // Marks row 1, so that the scroll shows as the loss of this text. The second takeOver keeps the
  // cells, and reading the cursor or a row does not set off the pending scroll.
  screen.writeLine("top");
  screen.takeOver({25, 5});
  EXPECT_EQ(screen.cursor(), (Position{24, 5}));
  EXPECT_EQ(rowText(screen, 1).substr(0, 3), "top");
  screen.setColors({.foreground = 2});  // any first operation scrolls
  EXPECT_EQ(rowText(screen, 1), repeat(' ', 80));
  screen.setColors({.foreground = 3});  // and only the first
  EXPECT_EQ(screen.cursor(), (Position{24, 5}));
}

TEST(SetColors, LeftOutNumbersKeepTheirValues) {
  TextScreen screen;
  // The attribute goes from 0x17 to 0x1F when only the foreground changes, then to 0x4F when only
  // the background does.
  screen.setColors({7, 1, 1});
  screen.setColors({.foreground = 15});
  EXPECT_EQ(screen.currentAttribute(), 0x1F);
  EXPECT_EQ(screen.background(), 1);
  EXPECT_EQ(screen.border(), 1);
  screen.setColors({.background = 4});
  EXPECT_EQ(screen.currentAttribute(), 0x4F);
}

TEST(SetColors, ValidatesEveryGivenNumber) {
  struct Case {
    ColorTriple colors;
    bool valid;
  };
  // The foreground may be 0 to 31, the background and border 0 to 15, and at least one of the
  // three must be given.
  const Case cases[] = {
      {{31, 15, 15}, true},        {{0, 0, 0}, true},
      {{.foreground = 32}, false}, {{.background = 16}, false},
      {{.border = 16}, false},     {{-1, 0, 0}, false},
      {{7, -1, 0}, false},         {{}, false},  // no argument at all
      {{.border = 15}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextScreen::colorsAreValid(c.colors), c.valid);
  }
}

TEST(SetColors, ChangesNoCellAlreadyOnTheScreen) {
  TextScreen screen = blueScreen();
  screen.setColors({4, 7, 1});
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen.cell(row, 40).attribute, 0x17);
  // Exactly 80 characters cover the whole of row 1, so each of its cells must now carry 4 on 7,
  // 0x74.
  screen.writeLine(repeat('T', 80));
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen.cell(1, column).attribute, 0x74);
}

TEST(ClearScreen, BlanksAllRowsInTheCurrentAttributeAndHomesTheCursor) {
  TextScreen screen;
  screen.takeOver({10, 10});
  screen.writeText("something");
  screen.setColors({7, 1, 1});
  screen.clearScreen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // An assertion that stops the test keeps one wrong clear from reporting up to 2000 cells.
      ASSERT_EQ(screen.cell(row, column), (Cell{' ', 0x17}));
    }
  }
  EXPECT_EQ(screen.cursor(), (Position{1, 1}));
  EXPECT_EQ(screen.border(), 1);
}

// The rules for where text goes, from a given cursor, as a table: write a piece (with or
// without a line end) and see where its characters and the cursor end up.
TEST(WritingText, PlacesPiecesByTheRoomCheckAndThePendingColumn) {
  struct Case {
    const char* name;
    Position start;
    std::size_t length;
    bool lineEnd;
    Position firstCharacter;
    Position lastCharacter;
    Position cursorAfter;
  };
  // A piece that starts past column 1 and does not fit moves to the next row whole: at column 75,
  // 6 characters end at column 80 and stay, while 10 would end at 84 and move. From column 1 a
  // long piece wraps instead. A row filled exactly leaves the cursor at column 81, so a line end
  // after it moves down one row, not two.
  const Case cases[] = {
      {"80 from column 1 fills the row", {3, 1}, 80, false, {3, 1}, {3, 80}, {3, 81}},
      {"80 with a line end takes one row", {3, 1}, 80, true, {3, 1}, {3, 80}, {4, 1}},
      {"81 wraps its last character", {3, 1}, 81, false, {3, 1}, {4, 1}, {4, 2}},
      {"81 with a line end", {3, 1}, 81, true, {3, 1}, {4, 1}, {5, 1}},
      {"10 at column 75 moves on first", {3, 75}, 10, false, {4, 1}, {4, 10}, {4, 11}},
      {"6 at column 75 fits exactly", {3, 75}, 6, false, {3, 75}, {3, 80}, {3, 81}},
      {"anything at column 81 moves on", {3, 81}, 1, false, {4, 1}, {4, 1}, {4, 2}},
      {"a long piece from column 1 wraps", {3, 1}, 100, false, {3, 1}, {4, 20}, {4, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen placed = blueScreen();
    for (int row = 1; row < c.start.row; ++row) placed.writeLine("");
    // The start is reached by writing dots. For column 81 that means 80 of them, which fill the
    // row, and for column 1 an empty text, which must not move the cursor.
    placed.writeText(repeat('.', static_cast<std::size_t>(c.start.column - 1)));
    ASSERT_EQ(placed.cursor(), c.start);
    // The last character differs so that the end of the piece can be found. The length must be at
    // least 1, since 0 would make the unsigned count wrap round to a huge number.
    std::string piece = repeat('x', c.length - 1) + "y";
    if (c.lineEnd) {
      placed.writeLine(piece);
    } else {
      placed.writeText(piece);
    }
    const char first = c.length == 1 ? 'y' : 'x';
    EXPECT_EQ(placed.cell(c.firstCharacter.row, c.firstCharacter.column).character, first);
    EXPECT_EQ(placed.cell(c.lastCharacter.row, c.lastCharacter.column).character, 'y');
    EXPECT_EQ(placed.cursor(), c.cursorAfter);
  }
}

TEST(WritingText, MovingOnLeavesTheOldRowsTail) {
  TextScreen screen = blueScreen();
  screen.writeText(repeat('a', 74));
  screen.writeText("0123456789");
  EXPECT_EQ(rowText(screen, 1), repeat('a', 74) + repeat(' ', 6));
  EXPECT_EQ(rowText(screen, 2).substr(0, 10), "0123456789");
}

TEST(WritingText, AnEmptyLineChangesNoCell) {
  TextScreen screen = blueScreen();
  screen.setColors({4, 7, 1});
  screen.writeLine("");
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen.cell(1, column).attribute, 0x17);
  EXPECT_EQ(screen.cursor(), (Position{2, 1}));
}

TEST(LineEnd, OnRow24ScrollsTheTextWindowAndLeavesRow25) {
  TextScreen screen = blueScreen();
  screen.writeLine("first");
  // Row 2 is current after "first", so 22 empty lines bring the cursor to row 24 without scrolling
  // yet.
  for (int row = 2; row < 24; ++row) screen.writeLine("");
  screen.setColors({.background = 2});
  screen.writeText("bottom");
  ASSERT_EQ(screen.cursor().row, 24);
  screen.writeLine("");
  EXPECT_EQ(screen.cursor(), (Position{24, 1}));
  EXPECT_EQ(rowText(screen, 1), repeat(' ', 80));  // "first" scrolled away
  EXPECT_EQ(rowText(screen, 23).substr(0, 6), "bottom");
  EXPECT_EQ(screen.cell(24, 1), (Cell{' ', 0x27}));  // the new row in the current attribute
  EXPECT_EQ(screen.cell(25, 1), (Cell{' ', 0x17}));  // row 25 untouched
}

TEST(LineEnd, FromRow25GoesBackToRow24) {
  TextScreen screen;
  screen.takeOver({25, 1});  // starts on row 24 and scrolls once
  // The pending scroll comes before the character is placed, so "x" lands on row 24 and the line
  // end lifts it to row 23.
  screen.writeText("x");
  screen.endLine();
  EXPECT_EQ(screen.cursor(), (Position{24, 1}));
  EXPECT_EQ(rowText(screen, 23).substr(0, 1), "x");
}

TEST(Teletype, WritesAtTheDisplayCursorKeepingColoursAndMovesTheWritePositionAfterLineEnds) {
  TextScreen screen = blueScreen();
  screen.writeLine("Question");
  screen.writeText("half a line");  // the display's cursor stays at the last line end
  // The star replaces the "h" at column 1, where the display's cursor is, while the write position
  // stays behind the 11 characters, at column 12.
  screen.teletypeWrite('*');
  EXPECT_EQ(screen.cell(2, 1), (Cell{'*', 0x17}));
  EXPECT_EQ(screen.cursor(), (Position{2, 12}));
  screen.teletypeLineEnd();
  screen.followReportLineEnd();
  EXPECT_EQ(screen.displayCursor(), (Position{3, 1}));
  EXPECT_EQ(screen.cursor(), (Position{3, 1}));
}

TEST(Teletype, TheWritePositionStopsAtRow24) {
  TextScreen screen = blueScreen();
  // 23 line ends lead from row 1 to row 24, the last row the write position may reach.
  for (int row = 1; row < 24; ++row) screen.writeLine("");
  ASSERT_EQ(screen.cursor().row, 24);
  screen.followReportLineEnd();
  EXPECT_EQ(screen.cursor(), (Position{24, 1}));
}

}  // namespace
}  // namespace veldran::console
