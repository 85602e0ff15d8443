// Any bytes a terminal may send, whole or split into reads anywhere: the decoder must never
// crash, and a key must not depend on where the reads happened to break the bytes apart.
//
// The input is read as: one byte of flags (bit 0: the kitty keyboard protocol is on; the
// other bits are unused), one byte giving how many chunk lengths follow (up to 31), the chunk
// lengths (each 0 to 63, used in turn until the bytes run out), and then the terminal's bytes.
// They are decoded three times: all in one read, in reads of the given lengths, and one byte a
// read. Each time the escape timeout strikes once at the end (flushPending), and then a probe
// letter follows, which a chord left open makes a chord. All three must give the same events
// and leave nothing held.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/KeyEvent.h"
#include "platform/common/KeyDecoder.h"

namespace {

using veldran::console::KeyEvent;
using veldran::platform::KeyDecoder;

struct Decoding {
  std::vector<KeyEvent> events;
  std::vector<KeyEvent> probe;  // what the probe letter gave
  bool pendingAfterFlush = false;
};

void printEvents(const char* name, const std::vector<KeyEvent>& events) {
  std::fprintf(stderr, "%s: %zu events\n", name, events.size());
  for (const KeyEvent& event : events) {
    std::fprintf(stderr, "  key %d released %d ctrl %d alt %d", static_cast<int>(event.key),
                 event.released, event.ctrl, event.alt);
    if (event.queued) {
      std::fprintf(stderr, " queued %d/%d", event.queued->character, event.queued->extendedCode);
    }
    std::fprintf(stderr, "\n");
  }
}

[[noreturn]] void mismatch(const char* what, const Decoding& whole, const Decoding& other) {
  std::fprintf(stderr, "decoding in %s differs from decoding in one read\n", what);
  printEvents("one read", whole.events);
  printEvents(what, other.events);
  printEvents("the probe after one read", whole.probe);
  printEvents("the probe after the others", other.probe);
  std::fprintf(stderr, "pending after flush: %d vs %d\n", whole.pendingAfterFlush,
               other.pendingAfterFlush);
  std::abort();
}

struct Flags {
  bool kitty;
};

template <typename Feeder>
Decoding decode(Flags flags, Feeder feeder) {
  KeyDecoder decoder;
  decoder.setKittyProtocol(flags.kitty);
  Decoding result;
  feeder(decoder, result.events);
  decoder.flushPending(result.events);
  result.pendingAfterFlush = decoder.hasPending();
  decoder.feed("b", result.probe);
  return result;
}

bool same(const Decoding& a, const Decoding& b) {
  return a.events == b.events && a.probe == b.probe && a.pendingAfterFlush == b.pendingAfterFlush;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Flags flags{(data[0] & 1) != 0};
  const std::size_t lengthCount = data[1] % 32;
  if (size < 2 + lengthCount) return 0;
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < lengthCount; ++i) lengths.push_back(data[2 + i] % 64);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2 + lengthCount),
                               size - 2 - lengthCount);

  const Decoding whole = decode(flags, [&](KeyDecoder& decoder, std::vector<KeyEvent>& events) {
    decoder.feed(bytes, events);
  });
  if (whole.pendingAfterFlush) {
    std::fprintf(stderr, "bytes are still held after the escape timeout\n");
    std::abort();
  }

  const Decoding chunked = decode(flags, [&](KeyDecoder& decoder, std::vector<KeyEvent>& events) {
    std::string_view rest = bytes;
    // Without lengths of its own the input is cut in halves, so that it is split anyway.
    if (lengths.empty()) lengths.push_back(rest.size() / 2);
    for (std::size_t i = 0; !rest.empty(); ++i) {
      const std::size_t length = std::min(lengths[i % lengths.size()], rest.size());
      decoder.feed(rest.substr(0, length), events);
      rest.remove_prefix(length);
      // Runs of empty reads must not go on for ever.
      if (length == 0 && i > 4 * lengths.size() + rest.size()) {
        decoder.feed(rest, events);
        break;
      }
    }
  });
  if (!same(whole, chunked)) mismatch("reads of the given lengths", whole, chunked);

  const Decoding byteByByte =
      decode(flags, [&](KeyDecoder& decoder, std::vector<KeyEvent>& events) {
        for (std::size_t i = 0; i < bytes.size(); ++i) decoder.feed(bytes.substr(i, 1), events);
      });
  if (!same(whole, byteByByte)) mismatch("reads of one byte", whole, byteByByte);
  return 0;
}
