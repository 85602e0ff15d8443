/*
 * Checks the conversion between code page 437 bytes and Unicode characters in both directions.
 * Sample pairs pin down single glyphs, and a sweep over bytes 1 to 255 shows that no two share a
 * glyph and that each glyph converts back. The other tests hold the conversions that run one way
 * only: byte 0, control code points and look-alikes, and also characters with no byte.
 */
#include "platform/common/CodePage437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

namespace veldran::platform {
namespace {

struct Glyph {
  std::uint8_t byte;
  char32_t character;
};

// Samples from every part of the table: the control-code glyphs, ASCII, DEL, the letters,
// the box drawing, the Greek and the last byte.
constexpr Glyph samples[] = {
    {0x01, U'☺'}, {0x03, U'♥'},      {0x07, U'•'}, {0x0D, U'♪'}, {0x14, U'¶'}, {0x15, U'§'},
    {0x1B, U'←'}, {0x1F, U'▼'},      {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'},
    {0x80, U'Ç'}, {0x81, U'ü'},      {0x82, U'é'}, {0x9C, U'£'}, {0x9E, U'₧'}, {0xA8, U'¿'},
    {0xB0, U'░'}, {0xB3, U'│'},      {0xC4, U'─'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xDF, U'▀'},
    {0xE0, U'α'}, {0xE1, U'ß'},      {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFD, U'²'},
    {0xFE, U'■'}, {0xFF, U'\u00A0'},
};

TEST(CodePage437Test, ShowsTheGlyphOfEachSampleByte) {
  for (const Glyph& glyph : samples) {
    // The cast prints the byte as a number; as an unsigned char it would show up as a character.
    SCOPED_TRACE(static_cast<int>(glyph.byte));
    EXPECT_EQ(fromCodePage437(glyph.byte), glyph.character);
    EXPECT_EQ(toCodePage437(glyph.character), glyph.byte);
  }
}

TEST(CodePage437Test, ShowsByteZeroAsBlank) {
  EXPECT_EQ(fromCodePage437(0), U' ');
}

TEST(CodePage437Test, GivesEveryByteItsOwnGlyphAndBack) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 shows the same blank as 0x20, and the blank converts back to 0x20.
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = fromCodePage437(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph shown for two bytes";
    EXPECT_EQ(toCodePage437(glyph), byte);
  }
}

TEST(CodePage437Test, GivesControlCodePointsTheirOwnByte) {
  EXPECT_EQ(toCodePage437(U'\0'), 0x00);
  EXPECT_EQ(toCodePage437(U'\x01'), 0x01);
  EXPECT_EQ(toCodePage437(U'\x1F'), 0x1F);
  EXPECT_EQ(toCodePage437(U'\x7F'), 0x7F);
}

TEST(CodePage437Test, TakesLookAlikesForTheirGlyph) {
  // Byte 0xE1 shows ß, so β goes in but does not come back.
  EXPECT_EQ(toCodePage437(U'β'), 0xE1);
  EXPECT_EQ(toCodePage437(U'μ'), 0xE6);
  EXPECT_EQ(toCodePage437(U'\u2126'), 0xEA);
  EXPECT_EQ(toCodePage437(U'∑'), 0xE4);
}

TEST(CodePage437Test, HasNoByteForOtherCharacters) {
  for (const char32_t character : {U'€', U'Ā', U'ő', U'日', U'😀', U'\u0080', U'¤'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(character));
    EXPECT_EQ(toCodePage437(character), std::nullopt);
  }
}

}  // namespace
}  // namespace veldran::platform
