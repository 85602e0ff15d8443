#include "platform/web/WebHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/CodePage437.h"
#include "platform/common/Utf8.h"
#include "platform/web/BrowserKeys.h"
#include "platform/web/PageBridge.h"

namespace veldran::platform {
namespace {

// Hide the cursor and stop autowrap, so that writing the last cell of row 25 never scrolls.
constexpr std::string_view programModes = "\x1b[?25l\x1b[?7l";
// The ending shows the cursor again, where the frames leave it: at the write position.
constexpr std::string_view cursorShown = "\x1b[?25h";

}  // namespace

// The terminal is made exactly 80 by 25 by the page and erases in the current background.
WebDisplay::WebDisplay()
    : encoder_({.colors = ColorMode::TrueColor, .backgroundColorErase = true}) {}

void WebDisplay::takeOver() {
  encoder_.resize(console::screenRows, console::screenColumns);
  encoder_.invalidate();
  page::writeToTerminal(programModes);
}

void WebDisplay::present(const console::TextScreen& screen) {
  if (screen.border() != border_) {
    border_ = screen.border();
    const console::Rgb color = console::pcPalette[static_cast<std::size_t>(border_ & 15)];
    page::setBorderColor(color.red, color.green, color.blue);
  }
  frame_.clear();
  encoder_.encode(screen, frame_);
  if (!frame_.empty()) page::writeToTerminal(frame_);
}

// The page keeps the last screen as it stands after the ending, with the cursor shown at the
// write position, as a terminal is left.
void WebDisplay::giveBack(const console::TextScreen& screen) {
  present(screen);
  page::writeToTerminal(cursorShown);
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
  std::array<std::uint8_t, 256> buffer{};
  bool any = false;
  for (page::Input input = page::takeInput(buffer); input.kind != page::Input::Kind::None;
       input = page::takeInput(buffer)) {
    any = true;
    if (input.kind == page::Input::Kind::Bytes) {
      decoder_.feed(input.bytes, keys);
      continue;
    }
    completeHeldBytes(keys);
    if (auto key = browserKeyEvent(input.code, input.ctrl, input.alt)) keys.push_back(*key);
  }
  completeHeldBytes(keys);
  return any;
}

// The terminal hands over each key's sequence whole, but the page's input comes in pieces of
// the take's buffer (a long paste): held bytes are the start of what the next piece brings
// until all the page's input so far is used up. Then what is held is complete as it stands
// (a lone ESC is the Escape key), with no need to wait for more; so it is before a key the
// browser reports by name.
void WebEvents::completeHeldBytes(std::vector<console::KeyEvent>& keys) {
  if (decoder_.hasPending()) decoder_.flushPending(keys);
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
