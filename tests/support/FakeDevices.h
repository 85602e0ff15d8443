#pragma once
// Stand-ins for the machine, for tests of the console and the quiz: a screen that records
// what it was asked to show, scripted input, captured output, and a process end that throws
// instead of ending the test program.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "console/Console.h"

namespace veldran::testing {

// Thrown where the program would end, so that a test can look at what it left behind.
struct ProgramExit {
  int status;
};

class FakeSystem final : public console::SystemServices {
 public:
  console::SystemVersion systemVersion{5, 0};
  bool inputIsConsole = true;
  bool outputIsConsole = true;
  int promptPauses = 0;
  std::function<void()> onPromptPause;

  [[nodiscard]] console::SystemVersion version() const override { return systemVersion; }
  [[nodiscard]] bool standardInputIsConsole() const override { return inputIsConsole; }
  [[nodiscard]] bool standardOutputIsConsole() const override { return outputIsConsole; }
  void pauseBeforePrompt() override {
    ++promptPauses;
    if (onPromptPause) onPromptPause();
  }
  [[noreturn]] void exitProcess(int status) override { throw ProgramExit{status}; }
};

// A keyboard nobody types on: tests type by handing keys to the key watcher directly.
class IdleKeyboard final : public console::KeySource {
 public:
  bool waitForKeys(std::vector<console::KeyEvent>& /*events*/) override {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stop_; });
    return false;
  }
  void stop() override {
    {
      const std::scoped_lock lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
};

// A keyboard that a test types on from a thread of its own, while the key watcher reads it on
// its thread. finish() unplugs it once every key typed so far has been handed over.
class TypedKeyboard final : public console::KeySource {
 public:
  enum class HandOver {
    Everything,  // each read takes all the keys that are there
    InParts,     // each read takes a part of them (1 to 97 keys), as a terminal read takes
                 // what has arrived
  };
  explicit TypedKeyboard(HandOver handOver = HandOver::Everything) : handOver_(handOver) {}

  void type(const console::KeyEvent& key) { type(std::vector<console::KeyEvent>{key}); }
  void type(const std::vector<console::KeyEvent>& burst) {
    {
      const std::scoped_lock lock(mutex_);
      pending_.insert(pending_.end(), burst.begin(), burst.end());
    }
    changed_.notify_all();
  }
  void finish() {
    {
      const std::scoped_lock lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }
  bool waitForKeys(std::vector<console::KeyEvent>& events) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || finished_ || !pending_.empty(); });
    // Unplugged, as a terminal that hangs up: the keys read before came with true.
    if (stopped_ || pending_.empty()) return false;
    const std::size_t count = handOver_ == HandOver::InParts
                                  ? std::min<std::size_t>(pending_.size(), 1 + handOvers_++ % 97)
                                  : pending_.size();
    events.insert(events.end(), pending_.begin(),
                  pending_.begin() + static_cast<std::ptrdiff_t>(count));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
  }
  void stop() override {
    {
      const std::scoped_lock lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  const HandOver handOver_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<console::KeyEvent> pending_;
  std::size_t handOvers_ = 0;
  bool finished_ = false;
  bool stopped_ = false;
};

class RecordingDisplay final : public console::Display {
 public:
  console::Position startCursor{1, 1};
  // Called every time the console shows its screen, which it does before every wait.
  std::function<void(const console::TextScreen&)> onPresent;
  int presents = 0;
  bool givenBack = false;
  bool cursorAddressing = true;  // false: a display that can only write lines

  console::Position takeOver() override { return startCursor; }
  [[nodiscard]] bool addressesCursor() const override { return cursorAddressing; }
  void present(const console::TextScreen& screen) override {
    ++presents;
    if (onPresent) onPresent(screen);
  }
  void giveBack(const console::TextScreen& /*screen*/) override { givenBack = true; }
};

class ScriptedInput final : public console::ByteInput {
 public:
  explicit ScriptedInput(std::string bytes = {}) : bytes_(std::move(bytes)) {}
  console::MessageCode failAtEnd = console::message::none;
  int interrupts = 0;

  Result read(std::uint8_t& byte) override {
    if (next_ < bytes_.size()) {
      byte = static_cast<std::uint8_t>(bytes_[next_++]);
      return Result::Byte;
    }
    return failAtEnd != console::message::none ? Result::Failed : Result::End;
  }
  [[nodiscard]] console::MessageCode failure() const override { return failAtEnd; }
  [[nodiscard]] bool mustWait() const override { return next_ >= bytes_.size(); }
  void interrupt() override { ++interrupts; }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
};

class CapturingOutput final : public console::ByteOutput {
 public:
  std::string bytes;
  // Every write fails with this from the first write of failOnText on, or from the start
  // when failOnText is empty.
  console::MessageCode failWith = console::message::none;
  std::string failOnText;
  // Called with every text before it is taken.
  std::function<void(std::string_view)> onWrite;

  console::MessageCode write(std::string_view text) override {
    if (onWrite) onWrite(text);
    if (failWith != console::message::none && (failOnText.empty() || text == failOnText)) {
      failing_ = true;
    }
    if (failing_) return failWith;
    bytes.append(text);
    return console::message::none;
  }

 private:
  bool failing_ = false;
};

class FakePrinter final : public console::Printer {
 public:
  std::string printed;
  int jobs = 0;
  int jobsEnded = 0;
  console::MessageCode failOnBegin = console::message::none;
  console::MessageCode failOnWrite = console::message::none;
  console::MessageCode failOnEnd = console::message::none;

  console::MessageCode begin() override {
    ++jobs;
    return failOnBegin;
  }
  console::MessageCode write(std::string_view bytes) override {
    if (failOnWrite != console::message::none) return failOnWrite;
    printed.append(bytes);
    return console::message::none;
  }
  console::MessageCode end() override {
    ++jobsEnded;
    return failOnEnd;
  }
};

// A console on fake devices. Keys are typed by handing them to the key watcher, on the test's
// own thread, so every run is deterministic.
struct FakeMachine {
  FakeSystem system;
  RecordingDisplay display;
  IdleKeyboard keyboard;
  ScriptedInput input;
  CapturingOutput output;
  FakePrinter printer;
  console::Console console{{system, display, keyboard, input, output, printer}};

  void type(const console::KeyEvent& key) { console.keyWatcher().handle(key); }
  void type(char character) {
    type(console::KeyEvent::character(static_cast<std::uint8_t>(character)));
  }
  void type(std::string_view characters) {
    for (const char character : characters) type(character);
  }

  // Runs a script under the console's start-up; returns the exit status it ended with.
  int run(const std::function<void()>& script) {
    try {
      console.startProgram("VELDRAN ", script);
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    return -1;
  }
};

// A console on fake devices whose keys come from another thread through the key watcher's
// own thread, as in the running program.
struct ThreadedMachine {
  explicit ThreadedMachine(TypedKeyboard::HandOver handOver = TypedKeyboard::HandOver::Everything)
      : keyboard(handOver) {}

  FakeSystem system;
  RecordingDisplay display;
  TypedKeyboard keyboard;
  ScriptedInput input;
  CapturingOutput output;
  FakePrinter printer;
  console::Console console{{system, display, keyboard, input, output, printer}};

  // Runs a program under the console's start-up; returns the exit status it ended with.
  int run(std::string_view moduleName, const std::function<void()>& program) {
    try {
      console.startProgram(moduleName, program);
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    return -1;
  }
};

// Row r of the screen as text.
inline std::string rowText(const console::TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::screenColumns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column).character));
  }
  return text;
}

}  // namespace veldran::testing
