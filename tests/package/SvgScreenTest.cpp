// The SVG image of a screen: its runs of background and foreground, its colours and its
// characters, cell by cell.

#include "SvgScreen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/TextScreen.h"

namespace veldran::screenshot {
namespace {

using console::ColorTriple;
using console::TextScreen;

// The search goes on one character after each find, so overlapping matches count too: aa is found
// twice in aaa.
std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t found = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++found;
  }
  return found;
}

TEST(SvgScreen, ShowsAnUntouchedScreenAsTwentyFiveBlackRowsWithoutText) {
  const std::string svg = renderSvg(TextScreen());
  // The 80 columns of 10 units and 25 rows of 20 make an 800 by 500 image. A run ends with its row
  // even where the colour goes on, hence 25 rects and not one.
  EXPECT_EQ(count(svg, "<rect "), 25U);
  EXPECT_EQ(count(svg, "width=\"800\" height=\"20\" fill=\"#000000\""), 25U);
  EXPECT_EQ(count(svg, "<text "), 0U);
  EXPECT_NE(svg.find("width=\"800\" height=\"500\" viewBox=\"0 0 800 500\""), std::string::npos);
}

TEST(SvgScreen, GivesEachRunOfOneBackgroundItsOwnRect) {
  TextScreen screen;
  screen.setColors(ColorTriple{7, 1, 1});
  // Clearing after the colours are set gives the blank cells background 1; otherwise they would
  // stay black as on an untouched screen.
  screen.clearScreen();
  screen.setColors(ColorTriple{.background = 4});
  screen.writeText("abc");
  const std::string svg = renderSvg(screen);
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"30\" height=\"20\" fill=\"#aa0000\"/>\n"
                     "<rect x=\"30\" y=\"0\" width=\"770\" height=\"20\" fill=\"#0000aa\"/>\n"
                     "<rect x=\"0\" y=\"20\" width=\"800\" height=\"20\" fill=\"#0000aa\"/>\n"),
            std::string::npos)
      << svg;
  // Two rects in the first row, for 3 cells (30 units) and 77 cells (770), and one in each of the
  // other 24.
  EXPECT_EQ(count(svg, "<rect "), 26U);
}

TEST(SvgScreen, GivesEachRunOfOneForegroundItsOwnTextAcrossBlanks) {
  TextScreen screen;
  screen.setColors(ColorTriple{14, 1, 1});
  screen.clearScreen();
  // Two leading blanks put the first text at x 20, and its 5 cells make 50 units; the next word
  // starts at column 9, x 90. The third row's baseline is 2 * 20 + 15 = 55.
  screen.writeText("  Go on  ");
  screen.setColors(ColorTriple{.foreground = 12});
  screen.writeText("now");
  screen.endLine();
  screen.writeLine("");
  screen.writeText("x");
  const std::string svg = renderSvg(screen);
  // Blank cells open no run and do not end one: "Go on" is one text, and the blanks after
  // it go with nothing.
  EXPECT_NE(svg.find("<text x=\"20\" y=\"15\" textLength=\"50\" lengthAdjust=\"spacingAndGlyphs\" "
                     "fill=\"#ffff55\">Go on</text>\n"
                     "<text x=\"90\" y=\"15\" textLength=\"30\" lengthAdjust=\"spacingAndGlyphs\" "
                     "fill=\"#ff5555\">now</text>\n"
                     "<text x=\"0\" y=\"55\" textLength=\"10\" lengthAdjust=\"spacingAndGlyphs\" "
                     "fill=\"#ff5555\">x</text>\n"),
            std::string::npos)
      << svg;
  EXPECT_EQ(count(svg, "<text "), 3U);
}

TEST(SvgScreen, ShowsCodePage437GlyphsAndEscapesMarkup) {
  TextScreen screen;
  screen.writeText("\x01<&>\xDB\x82\"'");
  const std::string svg = renderSvg(screen);
  // The quotes stay as they are, since they need no escape between tags.
  EXPECT_NE(svg.find(">\u263A&lt;&amp;&gt;\u2588\u00E9\"'</text>"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("<&"), std::string::npos);
}

TEST(SvgScreen, LetsBlinkingTextBlink) {
  TextScreen screen;
  screen.setColors(ColorTriple{.foreground = 16 + 15});
  screen.writeText("!");
  screen.setColors(ColorTriple{.foreground = 15});
  screen.writeText("?");
  const std::string svg = renderSvg(screen);
  // Both characters have colour 15, the first with 16 added for blinking, so the blinking alone
  // splits the run. With only one animate in the image, finding it right after the ! shows that
  // the ? stays steady.
  EXPECT_EQ(count(svg, "<text "), 2U);
  EXPECT_EQ(count(svg, "<animate "), 1U);
  EXPECT_NE(svg.find("!<animate "), std::string::npos) << svg;
}

}  // namespace
}  // namespace veldran::screenshot
