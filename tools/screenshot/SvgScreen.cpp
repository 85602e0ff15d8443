/*
 * Builds the SVG as one string in two passes over the screen: the background rectangles of all
 * rows, then the texts of all rows. SVG paints in document order, so the characters end up on top
 * of the colours. Both passes join neighbouring cells of a row into runs, and turn rows and
 * columns counted from 1 into pixels counted from 0.
 */
#include "SvgScreen.h"

#include <cstdint>
#include <string_view>

#include "console/ScreenTypes.h"
#include "platform/common/CodePage437.h"
#include "platform/common/Utf8.h"

namespace veldran::screenshot {
namespace {

using console::Cell;
using console::screenColumns;
using console::screenRows;

constexpr int fontSize = 16;
constexpr int baseline = 15;  // from the top of a cell
// Blinking text shows for 32 display frames and hides for 32, as on the PC at 70 frames a
// second.
constexpr std::string_view blinkAnimation =
    "<animate attributeName=\"opacity\" values=\"1;0\" dur=\"0.91s\" calcMode=\"discrete\" "
    "repeatCount=\"indefinite\"/>";

console::CellColors colorsOf(const Cell& cell) {
  return console::colorsOf(cell.attribute);
}

// Spaces, and the PC's blanks (0 and 255), show only their background.
bool isBlank(const Cell& cell) {
  const char32_t glyph = platform::fromCodePage437(cell.character);
  return glyph == U' ' || glyph == U'\u00A0';
}

// The colour number is used as a palette index without a check, so it must lie within the palette.
void appendColor(std::string& out, int pcColor) {
  const console::Rgb rgb = console::pcPalette[static_cast<std::size_t>(pcColor)];
  constexpr std::string_view digits = "0123456789abcdef";
  out.push_back('#');
  for (const std::uint8_t part : {rgb.red, rgb.green, rgb.blue}) {
    // High digit first, and always two digits: 10 gives "0a".
    out.push_back(digits[part >> 4]);
    out.push_back(digits[part & 0x0F]);
  }
}

// These three characters could be read as markup inside the text element. Quotes can stay as they
// are, because the glyphs never go into an attribute.
void appendGlyph(std::string& out, std::uint8_t character) {
  const char32_t glyph = platform::fromCodePage437(character);
  switch (glyph) {
    case U'&':
      out.append("&amp;");
      break;
    case U'<':
      out.append("&lt;");
      break;
    case U'>':
      out.append("&gt;");
      break;
    default:
      platform::appendUtf8(out, glyph);
  }
}

// Covers the whole row, blank cells included. The end is one past the run, so a row of 80 cells in
// one colour ends at 81 and gives a single rectangle 800 wide.
void appendBackgrounds(std::string& out, const console::TextScreen& screen, int row) {
  int column = 1;
  while (column <= screenColumns) {
    const int color = colorsOf(screen.cell(row, column)).background;
    int end = column + 1;
    while (end <= screenColumns && colorsOf(screen.cell(row, end)).background == color) ++end;
    out.append("<rect x=\"" + std::to_string((column - 1) * cellWidth) + "\" y=\"" +
               std::to_string((row - 1) * cellHeight) + "\" width=\"" +
               std::to_string((end - column) * cellWidth) + "\" height=\"" +
               std::to_string(cellHeight) + "\" fill=\"");
    appendColor(out, color);
    out.append("\"/>\n");
    column = end;
  }
}

// A run starts and ends on a cell that shows a character; blank cells inside it show
// nothing whatever their foreground, so they do not break it.
void appendTexts(std::string& out, const console::TextScreen& screen, int row) {
  int column = 1;
  while (column <= screenColumns) {
    const Cell& first = screen.cell(row, column);
    if (isBlank(first)) {
      ++column;
      continue;
    }
    const console::CellColors firstColors = colorsOf(first);
    // Moves only to cells that show a character in the run's colours, so trailing blanks stay out.
    // With "AB", two blanks and a C in another colour, it stops at 2 and the outer loop goes on
    // from column 3.
    int last = column;
    for (int next = column + 1; next <= screenColumns; ++next) {
      const Cell& cell = screen.cell(row, next);
      if (isBlank(cell)) continue;
      const console::CellColors colors = colorsOf(cell);
      if (colors.foreground != firstColors.foreground || colors.blink != firstColors.blink) break;
      last = next;
    }
    const int cells = last - column + 1;
    // The text length ties the run to the cell grid whatever font the viewer picks: 5 cells always
    // take 50 pixels.
    out.append("<text x=\"" + std::to_string((column - 1) * cellWidth) + "\" y=\"" +
               std::to_string((row - 1) * cellHeight + baseline) + "\" textLength=\"" +
               std::to_string(cells * cellWidth) + "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"");
    appendColor(out, firstColors.foreground);
    out.append("\">");
    for (int at = column; at <= last; ++at) appendGlyph(out, screen.cell(row, at).character);
    // The animation is a child of the text element and blinks all of it, which is why a change of
    // blink ends a run.
    if (firstColors.blink) out.append(blinkAnimation);
    out.append("</text>\n");
    column = last + 1;
  }
}

}  // namespace

std::string renderSvg(const console::TextScreen& screen) {
  // The view box has the same size as the image, 800 by 500, so one unit in the coordinates is one
  // pixel.
  const std::string width = std::to_string(screenColumns * cellWidth);
  const std::string height = std::to_string(screenRows * cellHeight);
  std::string out;
  out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  out.append("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" +
             height + "\" viewBox=\"0 0 " + width + " " + height + "\">\n");
  // Asks for sharp edges instead of smoothed ones, which could show as seams between touching
  // rectangles.
  out.append("<g shape-rendering=\"crispEdges\">\n");
  for (int row = 1; row <= screenRows; ++row) appendBackgrounds(out, screen, row);
  out.append("</g>\n");
  // Preserving space matters for the blanks inside a run: if they were collapsed, the fixed text
  // length would stretch the remaining characters out of their cells.
  out.append(
      "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, monospace\" "
      "font-size=\"" +
      std::to_string(fontSize) + "\" xml:space=\"preserve\">\n");
  for (int row = 1; row <= screenRows; ++row) appendTexts(out, screen, row);
  out.append("</g>\n");
  out.append("</svg>\n");
  return out;
}

}  // namespace veldran::screenshot
