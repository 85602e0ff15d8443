#pragma once
// What drawing the quiz's screens costs in bytes, and the two yardsticks the renderer is
// held against: repainting all 2000 cells, and the least that any cell-by-cell renderer must
// send for the cells that changed.

#include <cstddef>
#include <string>

#include "console/TextScreen.h"
#include "platform/common/ColorMode.h"
#include "platform/common/ScreenEncoder.h"

namespace veldran::bench {

// Every cell of the screen from a renderer that knows nothing of what the terminal shows:
// what a full repaint in the same colour encoding costs.
std::string encodeFullRepaint(const console::TextScreen& screen,
                              const platform::EncoderOptions& options);

// The lower bound of the changed cells alone, screen after screen.
//
// A cell has changed when its character or its colour byte differs from the previous screen
// (on the first screen every cell has, since what the terminal showed before is unknown).
// The changed cells of a row form maximal runs of adjacent cells. The bound is the sum of:
//   - for every changed cell, its glyph: one byte (the UTF-8 length when not ASCII);
//   - for every run, one cursor move to its first cell from where the cursor stands after
//     the previous run (column after the run's last cell, no further than column 80, as
//     autowrap is off), of the cheapest form of: CUP (ESC [ r ; c H with defaults left out),
//     CHA (ESC [ c G), VPA (ESC [ r d), CUF/CUB/CUD (ESC [ n C/D/B, n left out when 1), CR,
//     CR followed by one LF per row down (to column 1), one LF per row down (same column),
//     one BS per column back, or re-sending the skipped cells of the same row at one byte
//     each whatever their colour; nothing when the cursor is there already; the cursor
//     is unknown before the first screen, so the first run takes a CUP;
//   - for every cell whose colour byte differs from the colour of the cell written before it
//     (at the start of a run or within it), one SGR (ESC [ parameters m) that carries only
//     the parts that change: foreground, background, blink; in the mode's own parameters
//     (38;2;r;g;b, 38;5;n with the same palette entries as the renderer, 30-37 and 90-97,
//     1/22 for the bright foregrounds of eight colours), and a leading 0 before the first one.
// Erasing is no part of this bound, so a renderer that erases can go below it.
//
// With blank row ends erasable, the bound also lets a terminal that erases in the current
// colours clear the blank end of a row (the blanks of one colour byte that end it): for that
// part of the row it takes the cheaper of the cells as above and one move to the first
// changed cell there, the SGR of the blanks' colour as above when it is not the one set, and
// ESC [ K; row by row, the choice made decides where the cursor and the colour stand for the
// rest. Chosen row by row, this one is not a strict minimum: a renderer may come a few bytes
// below it.
class ChangedCellsBound {
 public:
  ChangedCellsBound(platform::ColorMode mode, bool eraseRowEnds)
      : mode_(mode), eraseRowEnds_(eraseRowEnds && mode != platform::ColorMode::Monochrome) {}
  // The bound for showing screen after the screens given before.
  std::size_t next(const console::TextScreen& screen);

 private:
  struct State {
    bool penKnown = false;
    std::uint8_t pen = 0;
    int cursorRow = 0;  // 0: unknown
    int cursorColumn = 0;
  };
  [[nodiscard]] bool changed(const console::TextScreen& screen, int row, int column) const;
  std::size_t cellsCost(const console::TextScreen& screen, int row, int from, int to,
                        State& state) const;
  std::size_t eraseCost(const console::TextScreen& screen, int row, int first, State& state) const;
  [[nodiscard]] static std::size_t moveCost(const console::TextScreen& screen, const State& state,
                                            int row, int column);
  [[nodiscard]] std::size_t sgrCost(const State& state, std::uint8_t attribute) const;

  platform::ColorMode mode_;
  bool eraseRowEnds_;
  console::TextScreen previous_;
  bool havePrevious_ = false;
  State state_;
};

// A readable name for the colour mode.
const char* colorModeName(platform::ColorMode mode);

}  // namespace veldran::bench
