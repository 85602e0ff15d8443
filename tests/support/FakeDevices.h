#pragma once
// Stand-ins for the machine, for tests of the console and the quiz: a screen that records
// what it was asked to show, scripted input, captured output, and a process end that throws
// instead of ending the test program.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <condition_variable>
#include <mutex>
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

class RecordingDisplay final : public console::Display {
 public:
  console::Position startCursor{1, 1};
  // Called every time the console shows its screen, which it does before every wait.
  std::function<void(const console::TextScreen&)> onPresent;
  int presents = 0;
  bool givenBack = false;

  console::Position takeOver() override { return startCursor; }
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

  console::MessageCode write(std::string_view text) override {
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

// Row r of the screen as text.
inline std::string rowText(const console::TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::screenColumns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column).character));
  }
  return text;
}

}  // namespace veldran::testing
