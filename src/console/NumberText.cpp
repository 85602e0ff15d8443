#include "console/NumberText.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace veldran::console {

namespace {

constexpr int significantDigits = 7;
// Digits before the point that positional form still writes; one more and the number goes
// to exponent form. The same count of places after the point is the positional limit below.
constexpr int positionalPlaces = 7;

// A float's magnitude as it is stored, exactly: mantissa × 2^exponent.
struct BinaryValue {
  std::uint32_t mantissa;
  int exponent;
};

BinaryValue binaryValueOf(float magnitude) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  constexpr std::uint32_t fractionMask = 0x7FFFFF;
  constexpr std::uint32_t hiddenBit = 0x800000;
  constexpr int exponentBias = 150;  // 127, and the 23 fraction bits taken as a whole number
  const std::uint32_t fraction = bits & fractionMask;
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  // The subnormals have no hidden bit and the exponent of the smallest normals.
  if (biased == 0) return {fraction, 1 - exponentBias};
  return {fraction | hiddenBit, biased - exponentBias};
}

// A whole number in limbs of nine decimal digits, the lowest first. A float's exact value is
// a whole number of this kind times a power of ten (m × 2^e, or m × 5^-e × 10^e when e < 0),
// the longest being the largest mantissa times 5^149: 112 digits, in 13 limbs.
class WholeNumber {
 public:
  static constexpr std::uint32_t limbBase = 1'000'000'000;
  static constexpr int limbDigits = 9;
  static constexpr std::size_t maxLimbs = 13;

  explicit WholeNumber(std::uint32_t value) {
    while (value != 0) {
      limbs_[size_++] = value % limbBase;
      value /= limbBase;
    }
  }

  // Multiplies by base^power in steps whose factor keeps every limb's product in 64 bits.
  void multiplyByPower(std::uint32_t base, int power) {
    while (power > 0) {
      std::uint32_t factor = 1;
      for (; power > 0 && factor <= largestFactor / base; --power) factor *= base;
      multiply(factor);
    }
  }

  // The leading digits, as many as `digits` holds (zeros past the last digit), and the
  // number of digits of the whole number.
  template <std::size_t Count>
  int leadingDigits(std::array<char, Count>& digits) const {
    std::array<char, limbDigits> top{};
    int topDigits = 0;
    for (std::uint32_t rest = limbs_[size_ - 1]; rest != 0; rest /= 10) {
      top[topDigits++] = static_cast<char>('0' + rest % 10);
    }
    std::size_t written = 0;
    for (int index = topDigits - 1; index >= 0 && written < Count; --index) {
      digits[written++] = top[index];
    }
    for (std::size_t limb = size_ - 1; limb-- > 0 && written < Count;) {
      std::uint32_t divisor = limbBase / 10;
      for (int place = 0; place < limbDigits && written < Count; ++place, divisor /= 10) {
        digits[written++] = static_cast<char>('0' + limbs_[limb] / divisor % 10);
      }
    }
    while (written < Count) digits[written++] = '0';
    return topDigits + static_cast<int>(size_ - 1) * limbDigits;
  }

 private:
  // limbBase × largestFactor + a carry stays below 2^64.
  static constexpr std::uint32_t largestFactor = 0xFFFFFFFF;

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::size_t limb = 0; limb < size_; ++limb) {
      const std::uint64_t product = std::uint64_t{limbs_[limb]} * factor + carry;
      limbs_[limb] = static_cast<std::uint32_t>(product % limbBase);
      carry = product / limbBase;
    }
    while (carry != 0) {
      limbs_[size_++] = static_cast<std::uint32_t>(carry % limbBase);
      carry /= limbBase;
    }
  }

  std::array<std::uint32_t, maxLimbs> limbs_{};
  std::size_t size_ = 0;
};

struct Decimal {
  std::array<char, significantDigits> digits;  // the first `count` are used, last not '0'
  int count;
  int exponent;  // power of ten of the first digit: magnitude = d.ddd × 10^exponent
};

// Rounds the exact decimal value of a positive finite nonzero magnitude to seven significant
// digits, a dropped half or more going up, and trims the trailing zeros.
Decimal roundToSevenDigits(float magnitude) {
  const BinaryValue binary = binaryValueOf(magnitude);
  WholeNumber whole(binary.mantissa);
  int powerOfTen = 0;  // the magnitude is whole × 10^powerOfTen
  if (binary.exponent >= 0) {
    whole.multiplyByPower(2, binary.exponent);
  } else {
    // m × 2^-k = m × 5^k / 10^k
    whole.multiplyByPower(5, -binary.exponent);
    powerOfTen = binary.exponent;
  }
  // Seven digits and the first dropped one, which alone decides the rounding.
  std::array<char, significantDigits + 1> exact{};
  const int wholeDigits = whole.leadingDigits(exact);

  Decimal result{};
  std::memcpy(result.digits.data(), exact.data(), significantDigits);
  result.exponent = wholeDigits - 1 + powerOfTen;
  if (exact[significantDigits] >= '5') {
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

  const Decimal decimal = roundToSevenDigits(std::fabs(value));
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
