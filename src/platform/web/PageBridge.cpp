#include "platform/web/PageBridge.h"

#include <emscripten.h>

// The page passes itself to the module as Module.veldranHost (web/page.js).

// clang-format off
EM_JS(void, veldran_write_to_terminal, (const char* bytes, int length), {
  Module.veldranHost.write(HEAPU8.slice(bytes, bytes + length));
});

EM_JS(void, veldran_set_border_color, (int red, int green, int blue), {
  Module.veldranHost.setBorder(red, green, blue);
});

// The module's last wait wakes into its ending, which unwinds the stack by throwing an
// ExitStatus out of the wake: that is the expected end of a play, so it goes no further than
// here. Anything else thrown is a fault and is thrown on.
EM_JS(void, veldran_wait_for_input, (double milliseconds), {
  Asyncify.handleSleep((wakeUp) => {
    Module.veldranHost.waitForInput(milliseconds).then(() => {
      try {
        wakeUp();
      } catch (thrown) {
        if (!(thrown instanceof ExitStatus)) throw thrown;
      }
    });
  });
});

// Writes the oldest input into the buffer: kind 1 and the bytes, or kind 2, the modifiers
// (Ctrl 1, Alt 2) and the key's code. Bytes that do not fit stay queued for the next take.
// Returns the length written, 0 when nothing is queued.
EM_JS(int, veldran_take_input, (unsigned char* buffer, int capacity), {
  const host = Module.veldranHost;
  const item = host.takeInput();
  if (!item) return 0;
  if (item.bytes) {
    const length = Math.min(item.bytes.length, capacity - 1);
    HEAPU8[buffer] = 1;
    HEAPU8.set(item.bytes.subarray(0, length), buffer + 1);
    if (length < item.bytes.length) host.putBack({bytes: item.bytes.subarray(length)});
    return length + 1;
  }
  const code = item.code.slice(0, capacity - 2);
  HEAPU8[buffer] = 2;
  HEAPU8[buffer + 1] = (item.ctrl ? 1 : 0) | (item.alt ? 2 : 0);
  for (let i = 0; i < code.length; ++i) HEAPU8[buffer + 2 + i] = code.charCodeAt(i) & 0x7f;
  return code.length + 2;
});

EM_JS(void, veldran_show_paused, (int paused), { Module.veldranHost.showPaused(paused !== 0); });

EM_JS(void, veldran_show_ended, (), { Module.veldranHost.showEnded(); });

EM_JS(void, veldran_begin_printout, (), { Module.veldranHost.printerBegin(); });

EM_JS(void, veldran_write_printout, (const char* text, int length), {
  Module.veldranHost.printerWrite(UTF8ToString(text, length));
});

EM_JS(void, veldran_end_printout, (), { Module.veldranHost.printerEnd(); });
// clang-format on

namespace veldran::platform::page {
namespace {

constexpr std::uint8_t bytesInput = 1;
constexpr std::uint8_t keyInput = 2;
constexpr std::uint8_t ctrlHeld = 1;
constexpr std::uint8_t altHeld = 2;

std::string_view viewOf(std::span<std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void writeToTerminal(std::string_view bytes) {
  veldran_write_to_terminal(bytes.data(), static_cast<int>(bytes.size()));
}

void setBorderColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  veldran_set_border_color(red, green, blue);
}

void waitForInput(double milliseconds) {
  veldran_wait_for_input(milliseconds);
}

Input takeInput(std::span<std::uint8_t> buffer) {
  const int length = veldran_take_input(buffer.data(), static_cast<int>(buffer.size()));
  if (length <= 0) return {};
  const std::span<std::uint8_t> taken = buffer.first(static_cast<std::size_t>(length));
  if (taken[0] == bytesInput)
    return {.kind = Input::Kind::Bytes, .bytes = viewOf(taken.subspan(1))};
  if (taken[0] != keyInput || taken.size() < 2) return {};
  return {.kind = Input::Kind::Key,
          .code = viewOf(taken.subspan(2)),
          .ctrl = (taken[1] & ctrlHeld) != 0,
          .alt = (taken[1] & altHeld) != 0};
}

void showPaused(bool paused) {
  veldran_show_paused(paused ? 1 : 0);
}

void showEnded() {
  veldran_show_ended();
}

void beginPrintout() {
  veldran_begin_printout();
}

void writePrintout(std::string_view text) {
  veldran_write_printout(text.data(), static_cast<int>(text.size()));
}

void endPrintout() {
  veldran_end_printout();
}

}  // namespace veldran::platform::page
