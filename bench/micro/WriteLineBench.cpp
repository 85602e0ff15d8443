// Console::writeLine of a full 80-character line, on the fake machine: the room check, the
// screen model, the line end (which scrolls once the cursor is at the bottom) and the frame
// clock; and the screen model's own writeLine alone. The floor copies the same 80 cells into
// a screen-sized grid row by row.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "support/FakeDevices.h"

namespace {

using veldran::console::Cell;

const std::string eightyCharacters =
    "The Quorblaxitude test !!!    Question 1: a flying saucer lands in your garden..";

void benchConsoleWriteLine(benchmark::State& state) {
  veldran::testing::FakeMachine machine;
  machine.console.setColors({7, 1, 1});
  machine.console.clearScreen();
  for (auto _ : state) {
    machine.console.writeLine(eightyCharacters);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(eightyCharacters.size()));
}
BENCHMARK(benchConsoleWriteLine);

void benchTextScreenWriteLine(benchmark::State& state) {
  veldran::console::TextScreen screen;
  screen.setColors({7, 1, 1});
  screen.clearScreen();
  for (auto _ : state) {
    screen.writeLine(eightyCharacters);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(eightyCharacters.size()));
}
BENCHMARK(benchTextScreenWriteLine);

void benchWriteLineFloor(benchmark::State& state) {
  std::array<Cell, 2000> grid{};
  std::size_t row = 0;
  for (auto _ : state) {
    Cell* cells = grid.data() + row * 80;
    for (std::size_t i = 0; i < 80; ++i) {
      cells[i] = {static_cast<std::uint8_t>(eightyCharacters[i]), 0x17};
    }
    row = row == 24 ? 0 : row + 1;
    benchmark::DoNotOptimize(grid.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(eightyCharacters.size()));
}
BENCHMARK(benchWriteLineFloor);

}  // namespace
