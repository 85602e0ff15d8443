#include "console/NumberText.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace veldran::console {
namespace {

// Bit patterns through memcpy, which every standard library of ours has (bit_cast is not in
// the web build's).
float floatOfBits(std::uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint32_t bitsOf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string textOf(float value) {
  return std::string(formatNumber(value).view());
}

struct NumberCase {
  const char* name;
  float value;
  std::string_view expected;
};

TEST(NumberText, WritesEachKindOfNumber) {
  const NumberCase cases[] = {
      // Zero in either sign.
      {"zero", 0.0f, " 0"},
      {"negative zero", -0.0f, " 0"},
      // Below one: the point comes first, no 0 before it.
      {"half", 0.5f, " .5"},
      {"negative half", -0.5f, "-.5"},
      {"tenth", 0.1f, " .1"},
      {"one third", 1 / 3.f, " .3333333"},
      {"two thirds", 2 / 3.f, " .6666667"},
      {"just below one", 0.99999994f, " .9999999"},
      {"seventh place", 0.0000001f, " .0000001"},
      {"sixth place, rounded up from 9.999999997E-07", 0.000001f, " .000001"},
      {"two digits ending at the seventh place", 0.0000012f, " .0000012"},
      // Whole numbers and mixed.
      {"one", 1.0f, " 1"},
      {"negative whole", -3.0f, "-3"},
      {"hundred", 100.0f, " 100"},
      {"trailing zeros", 1200000.0f, " 1200000"},
      {"mixed", 12.5f, " 12.5"},
      {"mixed, seven digits", 123456.7f, " 123456.7"},
      {"seven digits", 1234567.0f, " 1234567"},
      {"largest seven digits", 9999999.0f, " 9999999"},
      {"carry leaves a whole number", 1.9999999f, " 2"},
      {"next float above ten", std::nextafter(10.0f, 11.0f), " 10"},
      // Exact halves round up in magnitude, never to even.
      {"half at the eighth digit, positional", 1234567.5f, " 1234568"},
      {"half at the eighth digit, exponent", 12345665.0f, " 1.234567E+07"},
      {"negative half at the eighth digit", -12345665.0f, "-1.234567E+07"},
      {"half at the eighth digit, small", 0.00048828125f, " 4.882813E-04"},
      // Exponent form.
      {"eight digits", 12345678.0f, " 1.234568E+07"},
      {"ten million", 10000000.0f, " 1E+07"},
      {"two to the 24th", 16777216.0f, " 1.677722E+07"},
      {"carry out of the first digit", 1e11f, " 1E+11"},
      {"below the seventh place", 0.00000123f, " 1.23E-06"},
      {"last digit below the seventh place", 0.00000012f, " 1.2E-07"},
      {"rounded up to a power of ten", 0.00000001f, " 1E-08"},
      {"negative, rounded up to a power of ten", -0.00000001f, "-1E-08"},
      // Ends of the single-precision range.
      {"largest", std::numeric_limits<float>::max(), " 3.402823E+38"},
      {"most negative", -std::numeric_limits<float>::max(), "-3.402823E+38"},
      {"smallest normal", std::numeric_limits<float>::min(), " 1.175494E-38"},
      {"largest subnormal", floatOfBits(0x007FFFFF), " 1.175494E-38"},
      {"smallest subnormal", std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {"negative smallest subnormal", -std::numeric_limits<float>::denorm_min(), "-1.401298E-45"},
      // Never computed by the quiz; written as fixed words.
      {"infinity", std::numeric_limits<float>::infinity(), " INF"},
      {"negative infinity", -std::numeric_limits<float>::infinity(), "-INF"},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), " NAN"},
      {"negative not a number", -std::numeric_limits<float>::quiet_NaN(), " NAN"},
      // Every score the quiz can show.
      {"score", -3.0f, "-3"},
      {"score", -2.5f, "-2.5"},
      {"score", -2.0f, "-2"},
      {"score", -1.5f, "-1.5"},
      {"score", -1.0f, "-1"},
      {"score", -0.5f, "-.5"},
      {"score", 0.5f, " .5"},
      {"score", 1.5f, " 1.5"},
      {"score", 2.0f, " 2"},
      {"score", 2.5f, " 2.5"},
      {"score", 3.0f, " 3"},
      {"score", 3.5f, " 3.5"},
      {"score", 4.0f, " 4"},
      {"score", 4.5f, " 4.5"},
      {"score", 5.0f, " 5"},
      {"score", 5.5f, " 5.5"},
      {"score", 6.0f, " 6"},
      {"score", 6.5f, " 6.5"},
      {"score", 7.0f, " 7"},
      {"score", 7.5f, " 7.5"},
      {"score", 8.0f, " 8"},
      {"score", 8.5f, " 8.5"},
      {"score", 9.0f, " 9"},
      {"score", 9.5f, " 9.5"},
      {"score", 10.0f, " 10"},
      {"score", 10.5f, " 10.5"},
      {"score", 11.0f, " 11"},
      {"score", 11.5f, " 11.5"},
      {"score", 12.0f, " 12"},
      {"score", 12.5f, " 12.5"},
      {"score", 13.0f, " 13"},
      // Every percentage the quiz can show.
      {"percentage", 25.0f, " 25"},
      {"percentage", 37.5f, " 37.5"},
      {"percentage", 50.0f, " 50"},
      {"percentage", 62.5f, " 62.5"},
      {"percentage", 75.0f, " 75"},
      {"percentage", 87.5f, " 87.5"},
      {"percentage", 100.0f, " 100"},
  };
  for (const NumberCase& numberCase : cases) {
    const NumberText text = formatNumber(numberCase.value);
    EXPECT_EQ(text.view(), numberCase.expected)
        << numberCase.name << " (" << numberCase.value << ")";
    EXPECT_EQ(text.piece(), std::string(numberCase.expected) + " ")
        << numberCase.name << " (" << numberCase.value << ")";
  }
}

TEST(NumberText, HoldsThirteenCharactersAndRefusesAFourteenth) {
  NumberText text;
  text.append("-3.402823E+38");
  EXPECT_EQ(text.piece(), "-3.402823E+38 ");
  EXPECT_THROW(text.append('0'), std::length_error);
  EXPECT_EQ(text.piece(), "-3.402823E+38 ");
}

// The expected text worked out a second way: the exact digits from printf, half-up rounding
// as whole-number arithmetic on the first seven digits, and the positional form found by
// laying the digits into a fixed frame of places from 10^6 down to 10^-7. Fixed char arrays
// throughout, so that millions of calls stay quick under the sanitizers.
std::string independentText(float value) {
  if (value == 0.0f) return " 0";
  const char* const sign = std::signbit(value) ? "-" : " ";

  // d.ddd...e±xx with every digit exact: a float widened to double has at most 112 of them.
  char expansion[160];
  std::snprintf(expansion, sizeof expansion, "%.120e", std::fabs(static_cast<double>(value)));
  int leadingPower = std::atoi(std::strchr(expansion, 'e') + 1);
  long kept = expansion[0] - '0';
  for (int index = 2; index < 8; ++index) kept = kept * 10 + (expansion[index] - '0');
  if (expansion[8] >= '5') ++kept;
  if (kept == 10'000'000) {
    kept = 1'000'000;
    ++leadingPower;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%ld", kept);
  int count = 7;
  while (digits[count - 1] == '0') --count;

  constexpr int highestPlace = 6;
  constexpr int lowestPlace = -7;
  char frame[] = "00000000000000";  // places 10^6 .. 10^0, then 10^-1 .. 10^-7
  bool fitsFrame = true;
  for (int index = 0; index < count; ++index) {
    const int place = leadingPower - index;
    if (place > highestPlace || place < lowestPlace) fitsFrame = false;
    if (fitsFrame) frame[highestPlace - place] = digits[index];
  }

  char text[32];
  if (fitsFrame) {
    int wholeStart = 0;
    while (wholeStart <= highestPlace && frame[wholeStart] == '0') ++wholeStart;
    int fractionEnd = highestPlace - lowestPlace + 1;
    while (fractionEnd > highestPlace + 1 && frame[fractionEnd - 1] == '0') --fractionEnd;
    const int fractionLength = fractionEnd - (highestPlace + 1);
    std::snprintf(text, sizeof text, "%s%.*s%s%.*s", sign, highestPlace + 1 - wholeStart,
                  frame + wholeStart, fractionLength > 0 ? "." : "", fractionLength,
                  frame + highestPlace + 1);
  } else {
    std::snprintf(text, sizeof text, "%s%c%s%.*sE%+03d", sign, digits[0], count > 1 ? "." : "",
                  count - 1, digits + 1, leadingPower);
  }
  return text;
}

TEST(NumberText, AgreesWithAnIndependentExactMethod) {
  std::vector<float> values;
  // The quiz's own numbers.
  for (int halves = -6; halves <= 26; ++halves) values.push_back(static_cast<float>(halves) / 2);
  for (const float percentage : {25.0f, 37.5f, 50.0f, 62.5f, 75.0f, 87.5f, 100.0f}) {
    values.push_back(percentage);
  }
  // Both ends of every binary exponent, including the subnormals, in both signs.
  for (std::uint32_t exponentBits = 0; exponentBits < 255; ++exponentBits) {
    for (const std::uint32_t mantissa : {0x000000u, 0x000001u, 0x400000u, 0x7FFFFFu}) {
      for (const std::uint32_t signBit : {0u, 0x80000000u}) {
        values.push_back(floatOfBits(signBit | exponentBits << 23 | mantissa));
      }
    }
  }
  constexpr int randomPatterns = 3'000'000;
  std::mt19937 generator(20240611);
  for (int drawn = 0; drawn < randomPatterns;) {
    const float value = floatOfBits(static_cast<std::uint32_t>(generator()));
    if (!std::isfinite(value)) continue;
    values.push_back(value);
    ++drawn;
  }

  // printf's exact expansion is the slow part, so the values are shared out over a few
  // threads; each keeps its own first mismatches and the test reports them afterwards. Where
  // no thread can be started (the WebAssembly build has one only), this thread does each
  // share in turn.
  constexpr std::size_t workers = 4;
  constexpr std::size_t reportedPerWorker = 5;
  std::array<std::vector<std::string>, workers> mismatches;
  std::vector<std::thread> threads;
  for (std::size_t worker = 0; worker < workers; ++worker) {
    const auto check = [&values, &mismatches, worker] {
      for (std::size_t index = worker; index < values.size(); index += workers) {
        const float value = values[index];
        const std::string expected = independentText(value);
        const std::string actual = textOf(value);
        if (actual == expected) continue;
        char pattern[16];
        std::snprintf(pattern, sizeof pattern, "0x%08X", bitsOf(value));
        mismatches[worker].push_back(std::string(pattern) + ": got \"" + actual +
                                     "\", expected \"" + expected + "\"");
        if (mismatches[worker].size() == reportedPerWorker) break;
      }
    };
    try {
      threads.emplace_back(check);
    } catch (const std::system_error&) {
      check();
    }
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<std::string>& found : mismatches) {
    for (const std::string& mismatch : found) ADD_FAILURE() << mismatch;
  }
  RecordProperty("values_checked", static_cast<int>(values.size()));
  std::printf("checked %zu values against the independent method\n", values.size());
}

struct ComparisonCase {
  const char* name;
  float first;
  float second;
  std::partial_ordering expected;
};

TEST(NumberText, ComparesExactlyAsStored) {
  const float notANumber = std::numeric_limits<float>::quiet_NaN();
  const ComparisonCase cases[] = {
      {"equal scores", 10.0f, 10.0f, std::partial_ordering::equivalent},
      {"half point less", 9.5f, 10.0f, std::partial_ordering::less},
      {"half point more", 10.0f, 9.5f, std::partial_ordering::greater},
      // Both are written " 10", but they are different numbers.
      {"next float above ten", std::nextafter(10.0f, 11.0f), 10.0f, std::partial_ordering::greater},
      {"zeros of both signs", -0.0f, 0.0f, std::partial_ordering::equivalent},
      {"not a number first", notANumber, 1.0f, std::partial_ordering::unordered},
      {"not a number second", 1.0f, notANumber, std::partial_ordering::unordered},
      {"not a number both", notANumber, notANumber, std::partial_ordering::unordered},
  };
  for (const ComparisonCase& comparison : cases) {
    EXPECT_EQ(compareNumbers(comparison.first, comparison.second), comparison.expected)
        << comparison.name;
  }
}

}  // namespace
}  // namespace veldran::console
