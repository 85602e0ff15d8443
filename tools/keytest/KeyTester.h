#pragma once
// What the quiz would get for each key: the key goes through the console's own key watcher
// and key poll, and comes out as the key text a poll gives (one byte, or 0 and an extended
// code), as dropped, as nothing, or as the break, pause or printer-echo request it makes.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "console/KeyEvent.h"
#include "platform/headless/Headless.h"

namespace veldran::keytest {

class KeyTester {
 public:
  KeyTester();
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

  class NoSystem final : public console::SystemServices {
   public:
    [[nodiscard]] console::SystemVersion version() const override { return {5, 0}; }
    [[nodiscard]] bool standardInputIsConsole() const override { return true; }
    [[nodiscard]] bool standardOutputIsConsole() const override { return true; }
    [[noreturn]] void exitProcess(int status) override;
  };

  // A console that is never started: only its key watcher and key poll are used.
  NoSystem system_;
  platform::HeadlessDisplay display_;
  platform::NoEvents events_;
  platform::EndedInput input_;
  platform::DiscardingOutput output_;
  platform::NoPrinter printer_;
  console::Console console_;

  QuitKey lastQuitKey_ = QuitKey::None;
  bool finished_ = false;
};

}  // namespace veldran::keytest
