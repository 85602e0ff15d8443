#pragma once
// The console's video memory as an SVG image: every cell in the sixteen PC colours, its
// character as the PC's code page 437 shows it, in a monospace font.

#include <string>

#include "console/TextScreen.h"

namespace veldran::screenshot {

// The size of one cell in the image, in pixels; the image is 80 by 25 cells.
inline constexpr int cellWidth = 10;
inline constexpr int cellHeight = 20;

// One <rect> per run of cells of the same background in a row, one <text> per run of the same
// foreground, blank cells left out. The same screen always gives the same bytes.
std::string renderSvg(const console::TextScreen& screen);

}  // namespace veldran::screenshot
