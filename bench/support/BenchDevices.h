#pragma once
// The machine as the benchmarks fake it: a system whose end throws, a display that hands
// each showing to a callback, and the headless streams that hold nothing. The console and the
// quiz run on these at full speed with no terminal in the way.

#include <functional>

#include "console/Console.h"
#include "platform/headless/Headless.h"

namespace veldran::bench {

// Thrown where the program would end.
struct ProgramEnded {
  int status;
};

class BenchSystem final : public console::SystemServices {
 public:
  [[nodiscard]] console::SystemVersion version() const override { return {5, 0}; }
  [[nodiscard]] bool standardInputIsConsole() const override { return true; }
  [[nodiscard]] bool standardOutputIsConsole() const override { return true; }
  [[noreturn]] void exitProcess(int status) override { throw ProgramEnded{status}; }
};

class CallbackDisplay final : public console::Display {
 public:
  std::function<void(const console::TextScreen&)> onPresent;
  std::function<void(const console::TextScreen&)> onGiveBack;

  console::Position takeOver() override { return {1, 1}; }
  void present(const console::TextScreen& screen) override {
    if (onPresent) onPresent(screen);
  }
  void giveBack(const console::TextScreen& screen) override {
    if (onGiveBack) onGiveBack(screen);
  }
};

// A console on the fakes above.
struct BenchMachine {
  BenchSystem system;
  CallbackDisplay display;
  platform::NoEvents events;
  platform::EndedInput input;
  platform::DiscardingOutput output;
  platform::NoPrinter printer;
  console::Console console{{system, display, events, input, output, printer}};
};

}  // namespace veldran::bench
