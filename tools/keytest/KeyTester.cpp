/*
 * Turns each key event into one line of text by passing it through the console's watcher and queue
 * and polling the queue straight away. The answer is then picked in a fixed order: break, pause,
 * text that came out, a code that was dropped, nothing. Each path for a pressed key also updates
 * the quit count, except the one for a lone modifier.
 */
#include "KeyTester.h"

#include <optional>

#include "console/KeyboardPolling.h"
#include "console/PcKeyboard.h"

namespace veldran::keytest {
namespace {

using console::KeyEvent;
using console::KeyText;
using console::PcKey;
using console::pcKeyName;

// The Ctrl and Alt keys do not get their own name as a prefix, though each can still carry the
// other's.
std::string withModifiers(const KeyEvent& event, std::string_view name) {
  std::string text;
  if (event.ctrl && event.key != PcKey::Ctrl) text.append("Ctrl+");
  if (event.alt && event.key != PcKey::Alt) text.append("Alt+");
  text.append(name);
  return text;
}

// Right-aligns the value: 59 in width 3 becomes " 59". A longer value is kept whole, and the size
// test keeps the unsigned subtraction from wrapping.
std::string number(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// "2 bytes: 0, 59  F1"
std::string extendedText(std::uint8_t code) {
  std::string text = "2 bytes:  0, " + number(code, 3);
  const std::string_view name = console::extendedCodeName(code);
  if (!name.empty()) text.append("  ").append(name);
  return text;
}

// "1 byte:  97  a", the character as the console shows it.
std::string characterText(std::uint8_t code) {
  std::string text = "1 byte:  " + number(code, 6) + "  ";
  if (code == ' ') return text + "space";
  text.push_back(static_cast<char>(code));
  const std::string_view name = console::controlCodeName(code);
  if (!name.empty()) return text.append("  ").append(name);
  // Adding 64 to a control code gives the character pressed with Ctrl: 1 becomes 65, 'A'.
  if (code < 32) text.append("  Ctrl+").push_back(static_cast<char>(code + 64));
  return text;
}

}  // namespace

std::string KeyTester::describe(const KeyEvent& event) {
  // Returning here keeps releases from the watcher and leaves the quit count as it was.
  if (event.released)
    return withModifiers(event, pcKeyName(event.key)) + " released: gives nothing";
  watcher_.handle(event);
  const std::uint32_t requests = watcher_.takeRequests();
  // One key puts one entry into the queue at most, so one poll takes it.
  const std::optional<console::QueuedKey> queued = queue_.pop();
  const KeyText text = queued ? console::polledText(*queued) : console::noKey;

  if ((requests & console::breakRequest) != 0) {
    countTowardsQuit(QuitKey::BreakKey);
    return withModifiers(event, pcKeyName(event.key)) + ": break, the quiz ends with *Break*";
  }
  if ((requests & console::pauseToggle) != 0) {
    countTowardsQuit(QuitKey::None);
    return withModifiers(event, pcKeyName(event.key)) + ": pause, the quiz waits for the next key";
  }
  std::string line;
  // Unlike break and pause, this request does not end the report; it goes in front of the text
  // polled for the same key.
  if ((requests & console::printerEchoToggle) != 0) line = "printer echo on or off, then ";
  if (text.size() == 1) {
    countTowardsQuit(text[0] == 'q' || text[0] == 'Q' ? QuitKey::Q : QuitKey::None);
    return line + characterText(text[0]);
  }
  if (text.size() == 2) {
    countTowardsQuit(QuitKey::None);
    return line + extendedText(text[1]);
  }
  // The event carried a code, yet the poll came back empty, so the queue did not take it.
  if (event.queued) {
    countTowardsQuit(QuitKey::None);
    std::string dropped = "dropped:  0, " + number(event.queued->extendedCode, 3);
    const std::string_view name = console::extendedCodeName(event.queued->extendedCode);
    if (!name.empty()) dropped.append("  ").append(name);
    return dropped + ", the quiz never sees it";
  }
  if (event.key == PcKey::Ordinary) {
    countTowardsQuit(QuitKey::None);
    // A character outside code page 437: the quiz never hears of it.
    return "a key with no PC key: the quiz gets nothing";
  }
  if (!console::isModifierKey(event.key)) countTowardsQuit(QuitKey::None);
  return withModifiers(event, pcKeyName(event.key)) +
         (console::isModifierKey(event.key) ? " alone: gives nothing" : ": gives nothing");
}

// Compares with the previous key before overwriting it. q, a, q stores Q, None, Q and does not
// finish; q, q does. The flag is worked out afresh on each call, so a caller has to look at it
// after every key.
void KeyTester::countTowardsQuit(QuitKey key) {
  finished_ = key != QuitKey::None && key == lastQuitKey_;
  lastQuitKey_ = key;
}

}  // namespace veldran::keytest
