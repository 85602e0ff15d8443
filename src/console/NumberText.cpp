#include "console/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace veldran::console {

namespace {

constexpr int significantDigits = 7;
// Digits before the point that positional form still writes; one more and the number goes
// to exponent form. The same count of places after the point is the positional limit below.
constexpr int positionalPlaces = 7;

// The exact decimal expansion of a float has at most 112 significant digits (the longest
// belong to values just below the smallest normal). Asking for more digits than that after
// the first one means to_chars never has to round: every digit it writes is exact, and the
// only rounding is ours, half up.
constexpr int exactFractionDigits = 120;
// "d." + the fraction digits + "e-45": a float's decimal exponent never needs three digits.
constexpr std::size_t expansionCapacity = 2 + exactFractionDigits + 4;

struct Decimal {
  std::array<char, significantDigits> digits;  // the first `count` are used, last not '0'
  int count;
  int exponent;  // power of ten of the first digit: magnitude = d.ddd × 10^exponent
};

// Rounds the exact expansion of a positive finite nonzero magnitude to seven significant
// digits, a dropped half or more going up, and trims the trailing zeros.
Decimal roundToSevenDigits(double magnitude) {
  std::array<char, expansionCapacity> expansion;
  const auto [end, error] =
      std::to_chars(expansion.data(), expansion.data() + expansion.size(), magnitude,
                    std::chars_format::scientific, exactFractionDigits);
  // The buffer is sized for the longest expansion a float can have, so to_chars cannot run
  // out of room; a failure here would be a broken library, not a value we do not handle.
  (void)error;

  // expansion: first digit, '.', exactFractionDigits digits, 'e', sign, exponent digits.
  const char* const fraction = expansion.data() + 2;
  const char* const exponentText = fraction + exactFractionDigits + 1;
  int exponent = 0;
  std::from_chars(exponentText + 1, end, exponent);
  if (*exponentText == '-') exponent = -exponent;

  Decimal result{};
  result.digits[0] = expansion[0];
  for (int index = 1; index < significantDigits; ++index) {
    result.digits[index] = fraction[index - 1];
  }
  result.exponent = exponent;

  // The first dropped digit alone decides: half or more goes up, whatever follows it.
  if (fraction[significantDigits - 1] >= '5') {
    int index = significantDigits - 1;
    while (index >= 0 && result.digits[index] == '9') {
      result.digits[index] = '0';
      --index;
    }
    if (index >= 0) {
      ++result.digits[index];
    } else {
      // Every digit was a 9: the carry makes a new leading 1 and the rest are zeros.
      result.digits[0] = '1';
      ++result.exponent;
    }
  }

  result.count = significantDigits;
  while (result.digits[result.count - 1] == '0') --result.count;
  return result;
}

void appendZeros(NumberText& text, int count) {
  for (int index = 0; index < count; ++index) text.append('0');
}

}  // namespace

NumberText formatNumber(float value) {
  NumberText text;
  // The quiz never computes an infinity or a not-a-number; should one reach the console it
  // is written as a fixed word in the sign slot's style rather than as digits: " INF",
  // "-INF", and " NAN" for every not-a-number, whatever its sign bit.
  if (std::isnan(value)) {
    text.append(" NAN");
    return text;
  }
  // Negative zero is still zero: it has no sign of its own on the screen.
  if (value == 0.0f) {
    text.append(" 0");
    return text;
  }
  text.append(std::signbit(value) ? '-' : ' ');
  if (std::isinf(value)) {
    text.append("INF");
    return text;
  }

  // Widening to double is exact, and double's to_chars reaches every digit of a float.
  const Decimal decimal = roundToSevenDigits(std::fabs(static_cast<double>(value)));
  const std::string_view digits(decimal.digits.data(), static_cast<std::size_t>(decimal.count));
  const int count = decimal.count;
  const int beforePoint = decimal.exponent + 1;
  const int lastPower = beforePoint - count;  // power of ten of the last digit

  if (beforePoint <= positionalPlaces && lastPower >= -positionalPlaces) {
    if (lastPower >= 0) {
      text.append(digits);
      appendZeros(text, lastPower);
    } else if (beforePoint > 0) {
      text.append(digits.substr(0, static_cast<std::size_t>(beforePoint)));
      text.append('.');
      text.append(digits.substr(static_cast<std::size_t>(beforePoint)));
    } else {
      // A magnitude below one starts at the point: no 0 before it.
      text.append('.');
      appendZeros(text, -beforePoint);
      text.append(digits);
    }
    return text;
  }

  text.append(digits[0]);
  if (count > 1) {
    text.append('.');
    text.append(digits.substr(1));
  }
  text.append('E');
  text.append(decimal.exponent >= 0 ? '+' : '-');
  const int exponentSize = std::abs(decimal.exponent);
  text.append(static_cast<char>('0' + exponentSize / 10));
  text.append(static_cast<char>('0' + exponentSize % 10));
  return text;
}

std::partial_ordering compareNumbers(float first, float second) {
  return first <=> second;
}

}  // namespace veldran::console
