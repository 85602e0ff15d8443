// The whole quiz on a console whose standard input is the fuzzer's bytes and whose standard
// output is captured: whatever the bytes, the run must end by itself with status 0, and what
// it wrote must be exactly what the quiz's rules say, as worked out here on their own.
//
// The rules are written out in QuizTranscript.h.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/QuizTranscript.h"
#include "quiz/QuizDriver.h"
#include "support/FakeDevices.h"

namespace {

// Where the two transcripts part, for the report of a failure.
void reportDifference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const std::size_t from = at < 80 ? 0 : at - 80;
  std::fprintf(stderr, "transcripts differ at byte %zu of %zu (expected) and %zu (actual)\n", at,
               expected.size(), actual.size());
  std::fprintf(stderr, "expected: ...%s\n", expected.substr(from, 160).c_str());
  std::fprintf(stderr, "actual:   ...%s\n", actual.substr(from, 160).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  veldran::testing::FakeMachine machine;
  machine.system.inputIsConsole = false;
  machine.system.outputIsConsole = false;
  machine.input = veldran::testing::ScriptedInput(input);

  const int status = machine.run([&] { veldran::quiz::QuizDriver(machine.console).run(); });
  if (status != 0) {
    std::fprintf(stderr, "the run ended with status %d\n", status);
    std::abort();
  }
  if (machine.console.failureCode() != veldran::console::message::none) {
    std::fprintf(stderr, "the run ended with failure %#x\n", machine.console.failureCode());
    std::abort();
  }
  if (!machine.display.givenBack) {
    std::fprintf(stderr, "the display was not given back\n");
    std::abort();
  }
  const std::string expected = veldran::reference::expectedTranscript(input);
  if (machine.output.bytes != expected) {
    reportDifference(expected, machine.output.bytes);
    std::abort();
  }
  return 0;
}
