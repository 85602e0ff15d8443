// The renderer (platform::ScreenEncoder) in 256 colours on the quiz's own screens: a full
// screen on a fresh state (every cell sent), and the next screen after the one before (the
// differences only). Each floor appends the very bytes the renderer produced, already made:
// producing them cannot cost less than copying them.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/common/ScreenEncoder.h"
#include "support/QuizScreens.h"

namespace {

using veldran::platform::ColorMode;
using veldran::platform::EncoderOptions;
using veldran::platform::ScreenEncoder;

constexpr EncoderOptions options{ColorMode::Palette256, true};

const std::vector<veldran::bench::QuizScreen>& screens() {
  static const std::vector<veldran::bench::QuizScreen> captured =
      veldran::bench::captureQuizScreens();
  return captured;
}

// Question 4, the fullest screen, and question 5 after it.
constexpr std::size_t fullScreen = 3;
constexpr std::size_t nextScreen = 4;

// A floor's loop: appends the bytes the renderer made, already made, as it appends them.
void appendAlreadyMade(benchmark::State& state, const std::string& made) {
  std::string out;
  out.reserve(1 << 16);
  for (auto _ : state) {
    out.clear();
    out.append(made);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

void benchScreenEncoderFullScreen(benchmark::State& state) {
  if (screens().empty()) {
    state.SkipWithError("the quiz did not show its screens");
    return;
  }
  const auto& screen = screens()[fullScreen].screen;
  ScreenEncoder encoder(options);
  std::string out;
  out.reserve(1 << 16);
  for (auto _ : state) {
    encoder.invalidate();
    out.clear();
    encoder.encode(screen, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(benchScreenEncoderFullScreen);

void benchScreenEncoderFullScreenFloor(benchmark::State& state) {
  if (screens().empty()) {
    state.SkipWithError("the quiz did not show its screens");
    return;
  }
  ScreenEncoder encoder(options);
  std::string made;
  encoder.encode(screens()[fullScreen].screen, made);
  appendAlreadyMade(state, made);
}
BENCHMARK(benchScreenEncoderFullScreenFloor);

// Questions 4 and 5 in turn: each iteration sends the differences twice, there and back.
void benchScreenEncoderNextScreen(benchmark::State& state) {
  if (screens().empty()) {
    state.SkipWithError("the quiz did not show its screens");
    return;
  }
  const auto& first = screens()[fullScreen].screen;
  const auto& second = screens()[nextScreen].screen;
  ScreenEncoder encoder(options);
  std::string out;
  out.reserve(1 << 16);
  encoder.encode(first, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    encoder.encode(second, out);
    encoder.encode(first, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(benchScreenEncoderNextScreen);

void benchScreenEncoderNextScreenFloor(benchmark::State& state) {
  if (screens().empty()) {
    state.SkipWithError("the quiz did not show its screens");
    return;
  }
  ScreenEncoder encoder(options);
  std::string made;
  encoder.encode(screens()[fullScreen].screen, made);
  made.clear();
  encoder.encode(screens()[nextScreen].screen, made);
  encoder.encode(screens()[fullScreen].screen, made);
  appendAlreadyMade(state, made);
}
BENCHMARK(benchScreenEncoderNextScreenFloor);

}  // namespace
