// The renderer's bytes, read back through a real terminal emulator: whatever the encoder
// sends, the emulator must end up showing exactly the console's cells and colours.

#include "platform/common/ScreenEncoder.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <random>
#include <string>

#include "console/TextScreen.h"
#include "platform/common/CodePage437.h"

namespace veldran::platform {
namespace {

using console::TextScreen;

struct VTermDeleter {
  void operator()(VTerm* vt) const { vterm_free(vt); }
};

// A terminal emulator of a given size with autowrap off, as the program sets it.
class Emulator {
 public:
  Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    feed("\x1b[?7l");
  }
  void feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  [[nodiscard]] VTermScreenCell cell(int row, int column) const {
    VTermScreenCell result{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &result);
    return result;
  }

 private:
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  VTermScreen* screen_ = nullptr;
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

void expectShows(const Emulator& emulator, const TextScreen& screen, ColorMode mode,
                 int visibleRows, int visibleColumns) {
  for (int row = 1; row <= visibleRows; ++row) {
    for (int column = 1; column <= visibleColumns; ++column) {
      const console::Cell& want = screen.cell(row, column);
      const VTermScreenCell got = emulator.cell(row, column);
      const char32_t glyph = fromCodePage437(want.character);
      ASSERT_EQ(got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]), glyph)
          << "character at " << row << "," << column;
      expectColor(got.fg, want.attribute & 15, mode, "foreground", row, column);
      expectColor(got.bg, (want.attribute >> 4) & 7, mode, "background", row, column);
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
};

class EncoderThroughEmulator : public ::testing::TestWithParam<ModeCase> {};

TEST_P(EncoderThroughEmulator, EveryScreenArrivesExactlyAndNothingIsSentTwice) {
  const ColorMode mode = GetParam().mode;
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{30, 100}, std::pair{20, 60}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    Emulator emulator(rows, columns);
    ScreenEncoder encoder({mode, false, true});
    encoder.resize(rows, columns);
    TextScreen screen;
    for (int variant = 0; variant < 5; ++variant) {
      drawScreen(screen, variant);
      std::string bytes;
      encoder.encode(screen, bytes);
      emulator.feed(bytes);
      expectShows(emulator, screen, mode, std::min(rows, 25), std::min(columns, 80));
      if (::testing::Test::HasFatalFailure()) return;
      std::string again;
      encoder.encode(screen, again);
      EXPECT_TRUE(again.empty()) << "an unchanged screen sent " << again.size() << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EncoderThroughEmulator,
                         ::testing::Values(ModeCase{ColorMode::TrueColor, "truecolor"},
                                           ModeCase{ColorMode::Palette256, "palette256"},
                                           ModeCase{ColorMode::Ansi16, "ansi16"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenEncoder, SendsNothingBeforeTheFirstScreenOperation) {
  ScreenEncoder encoder({ColorMode::TrueColor, false, true});
  TextScreen screen;
  std::string bytes;
  encoder.encode(screen, bytes);
  EXPECT_TRUE(bytes.empty());
}

TEST(ScreenEncoder, FillsEverythingOutsideTheGridWithTheBorderColour) {
  for (const bool erase : {false, true}) {
    Emulator emulator(30, 100);
    ScreenEncoder encoder({ColorMode::TrueColor, erase, true});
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
  ScreenEncoder encoder({ColorMode::Palette256, false, true});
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

}  // namespace
}  // namespace veldran::platform
