#pragma once
// The shapes shared by the screen model and whatever shows it: cells, positions, colours.

#include <array>
#include <cstdint>
#include <optional>

namespace veldran::console {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
// textWindow is rows 1 to 24; row 25 lies outside it and only clearScreen changes it.
inline constexpr int textWindowBottom = 24;
// The write position may stand one past the last column: the row is full and the move to
// the next row is still pending.
inline constexpr int pendingColumn = screenColumns + 1;

// The quiz's light grey on black, the attribute of a console nobody has coloured yet.
inline constexpr std::uint8_t startAttribute = 0x07;

// One screen cell: a code page 437 character and its colour byte.
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = startAttribute;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// Rows 1 to 25 from the top, columns 1 to 80 from the left (81 for the pending move).
struct Position {
  int row = 1;
  int column = 1;
  friend constexpr bool operator==(const Position&, const Position&) = default;
};

// Foreground (0 to 31, 16 to 31 blinking), background (0 to 15, low three bits count) and
// border (0 to 15). A left-out number keeps the value it had.
struct ColorTriple {
  std::optional<std::int16_t> foreground = std::nullopt;
  std::optional<std::int16_t> background = std::nullopt;
  std::optional<std::int16_t> border = std::nullopt;
};

// The colour byte of a cell: background in bits 4 to 6, foreground in bits 0 to 3, bit 7 for
// a blinking foreground (16 to 31).
constexpr std::uint8_t cellAttribute(int foreground, int background) {
  const int blink = (foreground & 16) != 0 ? 0x80 : 0;
  return static_cast<std::uint8_t>(((background & 7) << 4) | (foreground & 15) | blink);
}

// What a colour byte says, the other way round from cellAttribute: the foreground 0 to 15,
// the background 0 to 7 and whether the foreground blinks.
struct CellColors {
  int foreground;
  int background;
  bool blink;
  friend constexpr bool operator==(const CellColors&, const CellColors&) = default;
};

constexpr CellColors colorsOf(std::uint8_t attribute) {
  return {attribute & 15, (attribute >> 4) & 7, (attribute & 0x80) != 0};
}

// The sixteen PC text colours as red, green and blue on a scale of 0 to 255.
struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr std::array<Rgb, 16> pcPalette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

}  // namespace veldran::console
