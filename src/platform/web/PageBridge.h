#pragma once
// The calls between the WebAssembly module and the page's script (web/page.js), which holds
// the terminal, the input queue and the printout. The only place that knows the page.

#include <cstdint>
#include <span>
#include <string_view>

namespace veldran::platform::page {

// Hands a frame's bytes to the terminal, which shows them in order.
void writeToTerminal(std::string_view bytes);
// The page around the grid takes the border colour.
void setBorderColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Gives the browser back its thread until the page has input, or until the time (milliseconds,
// negative for none) has passed. The page wakes it from its event handlers; nothing polls.
void waitForInput(double milliseconds);

// The oldest input of the page's queue, taken from it.
struct Input {
  enum class Kind : std::uint8_t { None, Bytes, Key };
  Kind kind = Kind::None;
  // The bytes that the terminal sent for what was typed.
  std::string_view bytes;
  // A key the terminal cannot send, by the browser's name for its place, with its modifiers.
  std::string_view code;
  bool ctrl = false;
  bool alt = false;
};
// The views point into buffer, which must outlive them.
Input takeInput(std::span<std::uint8_t> buffer);

// What the console tells its host, for the page's controls: the program paused or resumed,
// and the program ended.
void showPaused(bool paused);
void showEnded();

// The printout panel: a job begins, takes text (UTF-8), ends.
void beginPrintout();
void writePrintout(std::string_view text);
void endPrintout();

}  // namespace veldran::platform::page
