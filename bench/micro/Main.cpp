// Runs the micro-benchmarks as usual and then prints each one against its floor, measured in
// the same run, with the ratio of their times.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Both names must equal the function names given to BENCHMARK, since they are looked up as text; a
// misspelt one makes its row vanish without an error. One floor may serve several rows, as
// benchWriteLineFloor does.
struct Pair {
  const char* what;
  const char* figure;
  const char* floor;
};

constexpr Pair pairs[] = {
    {"Console::writeLine, 80 characters", "benchConsoleWriteLine", "benchWriteLineFloor"},
    {"TextScreen::writeLine, 80 characters", "benchTextScreenWriteLine", "benchWriteLineFloor"},
    {"formatNumber, 24 numbers", "benchNumberTextFormat", "benchNumberToCharsShortest"},
    {"KeyDecoder, mixed corpus", "benchKeyDecoderMixed", "benchKeyDecoderFloor"},
    {"ScreenEncoder, full screen", "benchScreenEncoderFullScreen",
     "benchScreenEncoderFullScreenFloor"},
    {"ScreenEncoder, next screen and back", "benchScreenEncoderNextScreen",
     "benchScreenEncoderNextScreenFloor"},
};

struct Result {
  double nanoseconds = 0;
  // Stays 0 for a benchmark that reports only items, such as the number formatting pair, and its
  // row then shows no throughput.
  double bytesPerSecond = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, as the library's own main does.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) == 1 ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as mean and median are skipped, so with repetitions the last single run of
      // a name is the one kept.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      Result result;
      // The adjusted time is per iteration in the run's own unit, and the multiplier is that
      // unit's count per second: 2.5 us gives 2.5 * 1e9 / 1e6 = 2500 ns.
      result.nanoseconds =
          run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (const auto found = run.counters.find("bytes_per_second"); found != run.counters.end()) {
        result.bytesPerSecond = found->second.value;
      }
      results_[run.benchmark_name()] = result;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The library calls this after the last run, so figure and floor may be registered in any order.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n7. Micro-benchmarks against their floors (time per iteration)\n");
    for (const Pair& pair : pairs) {
      const auto figure = results_.find(pair.figure);
      const auto floor = results_.find(pair.floor);
      // A filter on the command line can leave out either half, and a ratio needs both.
      if (figure == results_.end() || floor == results_.end()) continue;
      char throughput[64] = "";
      if (figure->second.bytesPerSecond > 0) {
        std::snprintf(throughput, sizeof throughput, "%.0f MB/s against %.0f MB/s",
                      figure->second.bytesPerSecond / 1e6, floor->second.bytesPerSecond / 1e6);
      }
      std::printf("   %-38s %11.1f ns  floor %11.1f ns  ratio %6.2fx  %s\n", pair.what,
                  figure->second.nanoseconds, floor->second.nanoseconds,
                  figure->second.nanoseconds / floor->second.nanoseconds, throughput);
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv, so whatever remains is unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
