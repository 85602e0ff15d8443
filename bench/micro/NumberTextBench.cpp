#include "console/NumberText.h"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <limits>

namespace {

// The quiz's scores and percentages, and numbers that take the other paths: long fractions,
// exponent form at both ends, carries, and the ends of the single-precision range.
constexpr std::array<float, 24> sampleNumbers = {
    -3.0f,
    -2.5f,
    0.5f,
    9.5f,
    10.0f,
    13.0f,
    37.5f,
    62.5f,
    87.5f,
    100.0f,
    1 / 3.f,
    2 / 3.f,
    0.0000001f,
    0.00000123f,
    0.00000001f,
    1234567.0f,
    12345678.0f,
    12345665.0f,
    1e11f,
    123456.7f,
    -0.1f,
    std::numeric_limits<float>::max(),
    std::numeric_limits<float>::min(),
    std::numeric_limits<float>::denorm_min(),
};

void benchNumberTextFormat(benchmark::State& state) {
  for (auto _ : state) {
    for (const float value : sampleNumbers) {
      auto text = veldran::console::formatNumber(value);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sampleNumbers.size()));
}
BENCHMARK(benchNumberTextFormat);

// The standard library's shortest round-trip text of the same numbers, as a yardstick.
void benchNumberToCharsShortest(benchmark::State& state) {
  std::array<char, 32> buffer;
  for (auto _ : state) {
    for (const float value : sampleNumbers) {
      auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
      benchmark::DoNotOptimize(result);
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sampleNumbers.size()));
}
BENCHMARK(benchNumberToCharsShortest);

}  // namespace
