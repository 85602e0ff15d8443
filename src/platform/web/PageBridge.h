#pragma once
// The calls between the WebAssembly module and the page's script (web/page.js), which holds
// the screen, the input queue and the printout. The only place that knows the page.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/ScreenTypes.h"

namespace veldran::platform::page {

// The characters the page shows for the 256 character codes, once, before the first screen.
void setCodePage(const std::array<char32_t, 256>& characters);
// Hands the page the screen's cells (character code and attribute, row by row), and where the
// cursor stands and whether it shows; the page draws the cells that changed.
void present(std::span<const console::Cell> cells, console::Position cursor, bool cursorShown);
// The page around the grid takes the border colour.
void setBorderColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Gives the browser back its thread until the page has input, or until the time (milliseconds,
// negative for none) has passed. The page wakes it from its event handlers; nothing polls.
void waitForInput(double milliseconds);

// The oldest input of the page's queue, or the next piece of it.
struct Input {
  enum class Kind : std::uint8_t { None, Text, Key };
  Kind kind = Kind::None;
  // Characters pasted: a piece of the text, however long the paste.
  std::span<const char32_t> text;
  // A key that went down: its place on the keyboard (KeyboardEvent.code), the one character it
  // types or else the key's name (KeyboardEvent.key), and the modifiers held.
  std::string_view code;
  std::string_view name;
  char32_t character = 0;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
};
// The views point into the buffers, which must outlive them.
Input takeInput(std::span<std::uint8_t> buffer, std::span<char32_t> text);

// What the console tells its host, for the page's controls: the program paused or resumed,
// and the program ended.
void showPaused(bool paused);
void showEnded();

// The printout panel: a job begins, takes text (UTF-8), ends.
void beginPrintout();
void writePrintout(std::string_view text);
void endPrintout();

}  // namespace veldran::platform::page
