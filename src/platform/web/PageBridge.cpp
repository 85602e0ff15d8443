#include "platform/web/PageBridge.h"

#include <emscripten.h>

// The page passes itself to the module as Module.veldranHost (web/page.js).

// clang-format off
EM_JS(void, veldran_set_code_page, (const char32_t* characters), {
  Module.veldranHost.setCodePage(HEAPU32.slice(characters >> 2, (characters >> 2) + 256));
});

// The cells are read where they are: the page copies what changed before this returns.
EM_JS(void, veldran_present, (const unsigned char* cells, int length, int row, int column, int shown), {
  Module.veldranHost.present(HEAPU8.subarray(cells, cells + length), {row, column, shown: shown !== 0});
});

EM_JS(void, veldran_set_border_color, (int red, int green, int blue), {
  Module.veldranHost.setBorder(red, green, blue);
});

// The module's last wait wakes into its ending, which unwinds the stack by throwing an
// ExitStatus out of the wake: that is the expected end of a play, so it goes no further than
// here. Anything else thrown is a fault that ends the module, as an abort does, so that the
// page can say so.
EM_JS(void, veldran_wait_for_input, (double milliseconds), {
  Asyncify.handleSleep((wakeUp) => {
    Module.veldranHost.waitForInput(milliseconds).then(() => {
      try {
        wakeUp();
      } catch (thrown) {
        if (!(thrown instanceof ExitStatus)) abort(thrown);
      }
    });
  });
});

// Takes the oldest input, or as much of a paste as fits into the text buffer (the rest stays
// queued for the next take). A paste is kind 1, its characters in the text buffer, their
// number returned. A key is kind 2: the modifiers (Ctrl 1, Alt 2, Shift 4), the character it
// types (4 bytes, little-endian, 0 for none), the length of its code, the code, then its name;
// the length written is returned. 0 when nothing is queued.
EM_JS(int, veldran_take_input, (unsigned char* buffer, int capacity, char32_t* text, int textCapacity), {
  const host = Module.veldranHost;
  const item = host.takeInput(textCapacity);
  if (!item) return 0;
  if (item.text) {
    HEAPU8[buffer] = 1;
    HEAPU32.set(item.text, text >> 2);
    return item.text.length;
  }
  const ascii = (value, at, limit) => {
    const length = Math.min(value.length, limit);
    for (let i = 0; i < length; ++i) HEAPU8[at + i] = value.charCodeAt(i) & 0x7f;
    return length;
  };
  HEAPU8[buffer] = 2;
  HEAPU8[buffer + 1] = (item.ctrl ? 1 : 0) | (item.alt ? 2 : 0) | (item.shift ? 4 : 0);
  for (let i = 0; i < 4; ++i) HEAPU8[buffer + 2 + i] = (item.character >>> (8 * i)) & 255;
  const codeLength = ascii(item.code, buffer + 7, Math.min(capacity - 7, 255));
  HEAPU8[buffer + 6] = codeLength;
  return 7 + codeLength + ascii(item.name, buffer + 7 + codeLength, capacity - 7 - codeLength);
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

constexpr std::uint8_t textInput = 1;
constexpr std::uint8_t keyInput = 2;
constexpr std::uint8_t ctrlHeld = 1;
constexpr std::uint8_t altHeld = 2;
constexpr std::uint8_t shiftHeld = 4;
constexpr std::size_t keyHeader = 7;

static_assert(sizeof(console::Cell) == 2, "the page reads a cell as two bytes");

std::string_view viewOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void setCodePage(const std::array<char32_t, 256>& characters) {
  veldran_set_code_page(characters.data());
}

void present(std::span<const console::Cell> cells, console::Position cursor, bool cursorShown) {
  veldran_present(reinterpret_cast<const unsigned char*>(cells.data()),
                  static_cast<int>(cells.size_bytes()), cursor.row, cursor.column,
                  cursorShown ? 1 : 0);
}

void setBorderColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  veldran_set_border_color(red, green, blue);
}

void waitForInput(double milliseconds) {
  veldran_wait_for_input(milliseconds);
}

Input takeInput(std::span<std::uint8_t> buffer, std::span<char32_t> text) {
  const int length = veldran_take_input(buffer.data(), static_cast<int>(buffer.size()), text.data(),
                                        static_cast<int>(text.size()));
  if (length <= 0) return {};
  if (buffer[0] == textInput) {
    return {.kind = Input::Kind::Text, .text = text.first(static_cast<std::size_t>(length))};
  }
  const auto taken = std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(length));
  if (taken[0] != keyInput || taken.size() < keyHeader) return {};
  const std::size_t codeLength = std::min<std::size_t>(taken[6], taken.size() - keyHeader);
  const char32_t character =
      taken[2] | (taken[3] << 8U) | (taken[4] << 16U) | (static_cast<char32_t>(taken[5]) << 24U);
  return {.kind = Input::Kind::Key,
          .code = viewOf(taken.subspan(keyHeader, codeLength)),
          .name = viewOf(taken.subspan(keyHeader + codeLength)),
          .character = character,
          .ctrl = (taken[1] & ctrlHeld) != 0,
          .alt = (taken[1] & altHeld) != 0,
          .shift = (taken[1] & shiftHeld) != 0};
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
