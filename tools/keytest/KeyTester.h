#pragma once
// What the quiz would get for each key: the key goes through the console's own key watcher
// and type-ahead queue, and comes out as the key text a poll gives (one byte, or 0 and an
// extended code), as dropped, as nothing, or as the break, pause or printer-echo request it
// makes.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/KeyEvent.h"
#include "console/KeyQueue.h"
#include "console/KeyWatcher.h"

namespace veldran::keytest {

class KeyTester {
 public:
  KeyTester() = default;
  KeyTester(const KeyTester&) = delete;
  KeyTester& operator=(const KeyTester&) = delete;

  // One line of code page 437 text about the key, to be shown on the console.
  std::string describe(const console::KeyEvent& event);

  // q twice, or the break key twice, one right after the other (releases and lone modifiers
  // between them do not count).
  [[nodiscard]] bool finished() const { return finished_; }

 private:
  enum class QuitKey : std::uint8_t { None, Q, BreakKey };
  void countTowardsQuit(QuitKey key);

  // The console's rules, with nobody polling but the tester: never paused.
  console::KeyQueue queue_;
  console::KeyWatcher watcher_{queue_};

  QuitKey lastQuitKey_ = QuitKey::None;
  bool finished_ = false;
};

}  // namespace veldran::keytest
