/*
 * Checks appendUtf8 against exact bytes around the code points where a sequence grows to two,
 * three and four bytes.
 */
#include "platform/common/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace veldran::platform {
namespace {

TEST(Utf8, EncodesEachLengthAtItsEdges) {
  struct Case {
    char32_t character;
    std::string bytes;
  };
  const Case cases[] = {
      {U'A', "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x2592, "\xe2\x96\x92"},  // the PC's medium shade
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0xFFFD, "\xef\xbf\xbd"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const Case& c : cases) {
    // Starting with text already in place shows that the bytes are appended: for 0x80 the result
    // must be x, C2, 80.
    std::string out = "x";
    appendUtf8(out, c.character);
    EXPECT_EQ(out, "x" + c.bytes) << static_cast<unsigned>(c.character);
  }
}

}  // namespace
}  // namespace veldran::platform
