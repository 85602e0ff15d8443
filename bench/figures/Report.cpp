/*
 * Turns samples into medians and percentiles and prints the results as aligned lines of text. A
 * figure passes its samples to median or percentile and hands the numbers to printRatio, which
 * formats both through formatValue and adds their quotient. Views are printed with an explicit
 * length, as they need not end in a null.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "figures/Figures.h"

namespace veldran::bench {

void printFigure(int number, std::string_view title) {
  std::printf("\n%d. %.*s\n", number, static_cast<int>(title.size()), title.data());
}

void printNote(std::string_view text) {
  std::printf("   %.*s\n", static_cast<int>(text.size()), text.data());
}

// The unit and size choose the decimals: 9.871 us gives "9.87 us", 12.34 us gives "12.3 us", and
// zero gives "0.0 us".
std::string formatValue(double value, std::string_view unit) {
  char text[64];
  if (unit.empty()) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else if (unit == "%") {
    std::snprintf(text, sizeof text, "%.4f %%", value);
  } else if (unit == "B") {
    std::snprintf(text, sizeof text, "%.0f B", value);
  } else if (value != 0 && std::fabs(value) < 10) {
    std::snprintf(text, sizeof text, "%.2f %.*s", value, static_cast<int>(unit.size()),
                  unit.data());
  } else {
    std::snprintf(text, sizeof text, "%.1f %.*s", value, static_cast<int>(unit.size()),
                  unit.data());
  }
  return text;
}

void printRatio(std::string_view what, double value, double floor, std::string_view unit,
                std::string_view goal) {
  char ratio[32];
  // A floor without samples has a median of 0; a dash then stands in for the division.
  if (floor > 0) {
    std::snprintf(ratio, sizeof ratio, "%.2fx", value / floor);
  } else {
    std::snprintf(ratio, sizeof ratio, "-");
  }
  std::printf("   %-44.*s %13s  floor %13s  ratio %7s  %.*s\n", static_cast<int>(what.size()),
              what.data(), formatValue(value, unit).c_str(), formatValue(floor, unit).c_str(),
              ratio, static_cast<int>(goal.size()), goal.data());
}

// Sorts its own copy, so the caller's samples keep their order. For 50 samples and 0.99 the rank
// is ceil(49.5) = 50, the largest.
double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // The nearest rank: the smallest value with at least this fraction at or below it.
  const auto rank =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  // A fraction of 0 gives rank 0, which would index before the first value without the clamp.
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // An even count averages the middle two: 1, 2, 4, 10 gives 3.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace veldran::bench
