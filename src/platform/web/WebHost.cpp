#include "platform/web/WebHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/CodePage437.h"
#include "platform/common/Utf8.h"
#include "platform/web/PageBridge.h"

namespace veldran::platform {
namespace {

// A wait takes at most this many keys from the page; a paste of megabytes comes in pieces.
constexpr std::size_t keysPerWait = 4096;

std::array<char32_t, 256> codePage() {
  std::array<char32_t, 256> characters{};
  for (std::size_t byte = 0; byte < characters.size(); ++byte) {
    characters[byte] = fromCodePage437(static_cast<std::uint8_t>(byte));
  }
  return characters;
}

}  // namespace

// The page's screen is always 80 by 25 and starts blank; the page learns the characters it
// shows for the codes.
void WebDisplay::takeOver() {
  page::setCodePage(codePage());
}

void WebDisplay::present(const console::TextScreen& screen) {
  show(screen, false);
}

// The page keeps the last screen as it stands after the ending, with the cursor shown at the
// write position, as the PC leaves its screen.
void WebDisplay::giveBack(const console::TextScreen& screen) {
  show(screen, true);
}

void WebDisplay::show(const console::TextScreen& screen, bool cursorShown) {
  if (screen.border() != border_) {
    border_ = screen.border();
    const console::Rgb color = console::pcPalette[static_cast<std::size_t>(border_ & 15)];
    page::setBorderColor(color.red, color.green, color.blue);
  }
  // The cells lie row by row, one after the other, from the first.
  const std::span<const console::Cell> cells(&screen.cell(1, 1),
                                             console::screenRows * console::screenColumns);
  page::present(cells, screen.cursor(), cursorShown);
}

// The printer's bytes are the PC's characters: the page receives their glyphs, and the line
// ends as they came.
console::MessageCode WebPrinter::begin() {
  page::beginPrintout();
  return console::message::none;
}

console::MessageCode WebPrinter::write(std::string_view bytes) {
  text_.clear();
  for (const char byte : bytes) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code == '\r' || code == '\n') {
      text_.push_back(byte);
    } else {
      appendUtf8(text_, fromCodePage437(code));
    }
  }
  page::writePrintout(text_);
  return console::message::none;
}

console::MessageCode WebPrinter::end() {
  page::endPrintout();
  return console::message::none;
}

console::EventWait::Found WebEvents::wait(Deadline deadline, Input /*input*/,
                                          std::vector<console::KeyEvent>& keys) {
  if (!takeQueued(keys)) {
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) return {.deadlinePassed = true};
    const double milliseconds =
        deadline ? std::chrono::duration<double, std::milli>(*deadline - now).count() : -1;
    page::waitForInput(milliseconds);
    takeQueued(keys);
  }
  return {.deadlinePassed = deadline && Clock::now() >= *deadline};
}

bool WebEvents::takeQueued(std::vector<console::KeyEvent>& keys) {
  bool any = false;
  while (keys.size() < keysPerWait) {
    const page::Input input = page::takeInput(keyBuffer_, textBuffer_);
    if (input.kind == page::Input::Kind::None) break;
    any = true;
    if (input.kind == page::Input::Kind::Key) {
      const BrowserKey key{input.code, input.name, input.character,
                           input.ctrl, input.alt,  input.shift};
      if (auto event = keyboard_.press(key)) keys.push_back(*event);
      continue;
    }
    // A pasted character is typed; one the PC has no code for is left out.
    for (const char32_t character : input.text) {
      if (const auto byte = toCodePage437(character))
        keys.push_back(console::KeyEvent::character(*byte));
    }
  }
  return any;
}

void WebNotices::paused() {
  page::showPaused(true);
}

void WebNotices::resumed() {
  page::showPaused(false);
}

void WebNotices::ended() {
  page::showEnded();
}

// The services of the system this page stands in for, at a version the console accepts.
console::SystemVersion WebSystem::version() const {
  return {5, 0};
}

void WebSystem::reportSystemFailure(const console::SystemFailure& failure) {
  std::fprintf(stderr, "veldran: %.*s: %s\n", static_cast<int>(failure.what.size()),
               failure.what.data(), std::strerror(failure.error));
}

void WebSystem::reportUnfinishedPrintout(std::string_view reason) {
  std::fprintf(stderr, "veldran: the printout was not completed: %.*s\n",
               static_cast<int>(reason.size()), reason.data());
}

// The module's instance ends; the page keeps its last screen and offers another play.
void WebSystem::exitProcess(int status) {
  std::exit(status);
}

}  // namespace veldran::platform
