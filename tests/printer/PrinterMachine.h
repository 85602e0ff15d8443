#pragma once
// The console on fake devices, as in support/FakeDevices.h, but with a real printer behind the
// printer echo; and what the tests of the printers share.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/Console.h"
#include "console/MessageTable.h"
#include "platform/linux/HostClock.h"
#include "support/FakeDevices.h"

namespace veldran::testing {

// The host's clock of the printers under test, which wait in real time.
inline const platform::SystemClock realClock;

// Ctrl+Print Screen, as the keyboard layer hands it over: the printer-echo key.
inline constexpr console::KeyEvent printerEchoKey{console::PcKey::PrintScreen, false, true, false,
                                                  console::QueuedKey{0, 114}};

struct PrinterMachine {
  explicit PrinterMachine(console::Printer& printer, bool consoleOutput = false)
      : printer(printer) {
    // The keys come from the console's keyboard; with the output redirected too there is no
    // closing prompt.
    system.outputIsConsole = consoleOutput;
    // A key at the closing prompt, once it waits for one after its pause.
    events.onWait = [this](console::EventWait::Deadline deadline, console::EventWait::Input) {
      if (events.timedWaits == 1 && !deadline && !keyAtPrompt) {
        keyAtPrompt = true;
        events.type(console::KeyEvent::character('q'));
      }
    };
  }

  FakeSystem system;
  RecordingDisplay display;
  FakeEvents events;
  ScriptedInput input;
  CapturingOutput output;
  console::Printer& printer;
  RecordingNotices notices;
  console::Console console{{system, display, events, input, output, printer, notices}};
  bool keyAtPrompt = false;
  std::optional<int> exitStatus;

  void type(const console::KeyEvent& key) { events.type(key); }
  // Presses the printer-echo key, which the console takes at its wait, as any key; the echo
  // switches at the step that follows. The key is queued as well, and polled here.
  void switchEcho(console::StepNumber step) {
    type(printerEchoKey);
    console.awaitInput();
    console.KeyPoll();
    console.beginStep(step);
  }

  void run(const std::function<void()>& script) {
    try {
      console.startProgram("VELDRAN ", script);
    } catch (const ProgramExit& exit) {
      exitStatus = exit.status;
      return;
    }
    ADD_FAILURE() << "the program did not end";
  }

  // The rows of the screen that hold text, trailing blanks removed.
  [[nodiscard]] std::vector<std::string> screenLines() const {
    std::vector<std::string> lines;
    for (int row = 1; row <= console::screenRows; ++row) {
      std::string line = rowText(console.screen(), row);
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
};

// The report line of a failure in a step's first operation after its step check, as the
// console makes it.
inline std::string reportLine(console::MessageCode code, console::StepNumber step,
                              int operation = 1) {
  std::array<char, 8> offset{};
  std::snprintf(offset.data(), offset.size(), "%04X", static_cast<unsigned>(step * 16 + operation));
  return std::string(console::messageText(code)) + " in line " + std::to_string(step) +
         " of module VELDRAN  at address 1000:" + offset.data();
}

// Runs a script that switches the echo on at step and then writes a line: the printer's
// failure must end the program with its report, on the screen with the closing prompt after
// it, or in the redirected output without one.
inline void expectEchoFailureIn(bool consoleOutput, console::Printer& printer,
                                console::MessageCode expected, console::StepNumber step,
                                const std::function<void()>& whenEchoIsOn = {}) {
  SCOPED_TRACE(consoleOutput ? "on the console" : "with redirected output");
  PrinterMachine machine(printer, consoleOutput);
  machine.run([&] {
    machine.switchEcho(step);
    if (whenEchoIsOn) whenEchoIsOn();
    machine.console.writeLine("Hello");
    ADD_FAILURE() << "the printer's failure was not reported";
    machine.console.endProgram();
  });
  EXPECT_EQ(machine.console.failureCode(), expected);
  if (consoleOutput) {
    EXPECT_EQ(machine.screenLines(), (std::vector<std::string>{"Hello", reportLine(expected, step),
                                                               "Hit any key to return to system"}));
    EXPECT_EQ(machine.events.timedWaits, 1);
    EXPECT_TRUE(machine.output.bytes.empty());
  } else {
    EXPECT_EQ(machine.output.bytes, "Hello\r\n" + reportLine(expected, step) + "\r\n");
    EXPECT_EQ(machine.events.timedWaits, 0);
  }
}

inline void expectEchoFailure(console::Printer& printer, console::MessageCode expected,
                              console::StepNumber step) {
  for (const bool consoleOutput : {true, false}) {
    expectEchoFailureIn(consoleOutput, printer, expected, step);
  }
}

// A folder of the test's own, removed with everything in it at the end.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const char* name = "veldran-printer") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// Sets environment variables for a scope (nullptr removes one) and restores them after it.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
  }

  void set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
    // The client keeps the server it looked up, per thread; it has to look again.
    if (name == "CUPS_SERVER") cupsSetServer(nullptr);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace veldran::testing
