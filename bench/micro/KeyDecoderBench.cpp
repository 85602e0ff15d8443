// The key decoder's throughput over a mixed corpus: typing, control keys, cursor and
// function keys in both cursor modes, modifier parameters, UTF-8 and Alt chords, fed in one
// piece. The floor splits the same corpus into its sequences (a CSI to its final byte, an SS3
// to its letter, anything else byte by byte) and emits one fixed event per sequence: the
// least that turning these bytes into events can cost.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/common/KeyDecoder.h"

namespace {

using veldran::console::KeyEvent;

std::string mixedCorpus() {
  const char* const pieces[] = {
      "cbcabcabaccab", "Hello, world!\r",
      "\x1b[A",        "\x1b[B",
      "\x1b[C",        "\x1b[D",
      "\x1bOA",        "\x1bOB",
      "\x1b[H",        "\x1b[F",
      "\x1b[2~",       "\x1b[3~",
      "\x1b[5~",       "\x1b[6~",
      "\x1bOP",        "\x1bOQ",
      "\x1b[15~",      "\x1b[24~",
      "\x1b[1;5A",     "\x1b[1;3B",
      "\x1b[1;5D",     "\x1b[5;5~",
      "\x1b[3;3~",     "\x1b[Z",
      "\x7f",          "\t",
      "\x01",          "\x1a",
      "\xc3\xa9",      "\xc3\xbc",
      "\x1bx",         "\033a",
      "qwertyuiop",    "\x1bOM",
      "\x1bOp",        "\x1b[1;2C",
  };
  std::string corpus;
  while (corpus.size() < 4096) {
    for (const char* piece : pieces) corpus += piece;
  }
  return corpus;
}

const std::string corpus = mixedCorpus();

void benchKeyDecoderMixed(benchmark::State& state) {
  veldran::platform::KeyDecoder decoder;
  std::vector<KeyEvent> events;
  events.reserve(corpus.size());
  for (auto _ : state) {
    events.clear();
    decoder.feed(corpus, events);
    benchmark::DoNotOptimize(events.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus.size()));
}
BENCHMARK(benchKeyDecoderMixed);

void benchKeyDecoderFloor(benchmark::State& state) {
  std::vector<KeyEvent> events;
  events.reserve(corpus.size());
  for (auto _ : state) {
    events.clear();
    const std::size_t size = corpus.size();
    std::size_t i = 0;
    while (i < size) {
      std::size_t end = i + 1;
      if (corpus[i] == '\x1b' && end < size) {
        if (corpus[end] == '[') {
          ++end;
          while (end < size && static_cast<unsigned char>(corpus[end]) < 0x40) ++end;
          ++end;
        } else if (corpus[end] == 'O') {
          end += 2;
        } else {
          ++end;
        }
      }
      events.push_back(KeyEvent::character(static_cast<std::uint8_t>(corpus[i])));
      i = end;
    }
    benchmark::DoNotOptimize(events.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus.size()));
}
BENCHMARK(benchKeyDecoderFloor);

}  // namespace
