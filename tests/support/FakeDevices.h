#pragma once
// Stand-ins for the machine, for tests of the console and the quiz: a screen that records
// what it was asked to show, a host whose events a test scripts, scripted input, captured
// output, and a process end that throws instead of ending the test program.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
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

  [[nodiscard]] console::SystemVersion version() const override { return systemVersion; }
  [[nodiscard]] bool standardInputIsConsole() const override { return inputIsConsole; }
  [[nodiscard]] bool standardOutputIsConsole() const override { return outputIsConsole; }
  // The lines that would have gone to standard error, each as what failed and its number.
  std::vector<std::pair<std::string, int>> systemFailures;
  void reportSystemFailure(const console::SystemFailure& failure) override {
    systemFailures.emplace_back(failure.what, failure.error);
  }
  // The reasons of the lines about a printout that was not completed.
  std::vector<std::string> unfinishedPrintouts;
  void reportUnfinishedPrintout(std::string_view reason) override {
    unfinishedPrintouts.emplace_back(reason);
  }
  [[noreturn]] void exitProcess(int status) override { throw ProgramExit{status}; }
};

// The host's events as a test scripts them. Keys typed with type() are handed over at the
// console's next look (a wait, or a frame while it draws); onWait is called at every look,
// before the keys are handed over, so a test can type in answer to what the console waits for.
// The clock is the test's: it stands still until the test advances it, except that a wait
// whose deadline is still ahead and that finds nothing moves it to the deadline, so nothing
// ever waits on real time. A wait without a deadline that finds nothing returns with nothing; after
// idleLimit of those in a row the keyboard counts as gone, so that a test which types nothing more
// ends instead of hanging.
class FakeEvents final : public console::EventWait {
 public:
  static constexpr int idleLimit = 1000;

  std::function<void(Deadline deadline, Input input)> onWait;
  int waits = 0;
  int timedWaits = 0;               // waits with a deadline still ahead: the closing prompt's pause
  int lookedWaits = 0;              // looks with a deadline that had passed: a frame while drawing
  int inputWaits = 0;               // waits for redirected standard input
  bool endAsked = false;            // the host asks the program to end at the next look
  console::SystemFailure failWait;  // from the next look on, every wait fails so

  void type(const console::KeyEvent& key) { typed_.push_back(key); }
  [[nodiscard]] std::size_t untaken() const { return typed_.size(); }
  void advance(Clock::duration time) { now_ += time; }
  [[nodiscard]] Clock::time_point now() const override { return now_; }

  Found wait(Deadline deadline, Input input, std::vector<console::KeyEvent>& keys) override {
    ++waits;
    const bool alreadyPassed = deadline && *deadline <= now_;
    if (alreadyPassed) ++lookedWaits;
    if (deadline && !alreadyPassed) ++timedWaits;
    if (input == Input::StandardInput) ++inputWaits;
    if (onWait) onWait(deadline, input);
    Found found;
    found.endAsked = endAsked;
    found.waitFailed = failWait;
    if (failWait) return found;
    keys.insert(keys.end(), typed_.begin(), typed_.end());
    const bool gotKeys = !typed_.empty();
    typed_.clear();
    if (gotKeys || endAsked) {
      idleWaits_ = 0;
      return found;
    }
    if (deadline) {
      now_ = std::max(now_, *deadline);
      found.deadlinePassed = true;
      return found;
    }
    found.keyboardGone = ++idleWaits_ >= idleLimit;
    return found;
  }

 private:
  std::deque<console::KeyEvent> typed_;
  int idleWaits_ = 0;
  Clock::time_point now_{};
};

class RecordingDisplay final : public console::Display {
 public:
  // Called every time the console shows its screen, which it does before every wait.
  std::function<void(const console::TextScreen&)> onPresent;
  // Called at the ending, with the screen as it is left.
  std::function<void(const console::TextScreen&)> onGiveBack;
  int presents = 0;
  bool givenBack = false;
  bool cursorAddressing = true;  // false: a display that can only write lines

  void takeOver() override {}
  [[nodiscard]] bool addressesCursor() const override { return cursorAddressing; }
  void present(const console::TextScreen& screen) override {
    ++presents;
    if (onPresent) onPresent(screen);
  }
  void giveBack(const console::TextScreen& screen) override {
    givenBack = true;
    if (onGiveBack) onGiveBack(screen);
  }
};

class ScriptedInput final : public console::ByteInput {
 public:
  explicit ScriptedInput(std::string bytes = {}) : bytes_(std::move(bytes)) {}
  console::MessageCode failAtEnd = console::message::none;
  // Reads that find the next byte not there yet, before each byte: a pipe whose writer is
  // slow.
  int notYetBeforeEachByte = 0;

  Result read(std::uint8_t& byte) override {
    if (next_ < bytes_.size() && notYet_ < notYetBeforeEachByte) {
      ++notYet_;
      return Result::NotYet;
    }
    notYet_ = 0;
    if (next_ < bytes_.size()) {
      byte = static_cast<std::uint8_t>(bytes_[next_++]);
      return Result::Byte;
    }
    return failAtEnd != console::message::none ? Result::Failed : Result::End;
  }
  [[nodiscard]] console::MessageCode failure() const override { return failAtEnd; }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
  int notYet_ = 0;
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
  // Every text the console tried to write, taken or not: what a failing device never got.
  std::string offered;

  int writes = 0;  // gathered writes, each of one or more pieces
  // From the first write of this text on, every text is lost without a report (a full disk)
  // or finds the reader gone (a pipe's reader went away).
  std::string loseFromText;
  std::string readerGoesAtText;

  Written writePieces(std::span<const std::string_view> pieces) override {
    ++writes;
    for (const std::string_view text : pieces) offered.append(text);
    Written written;
    for (const std::string_view text : pieces) {
      if (onWrite) onWrite(text);
      if (failWith != console::message::none && (failOnText.empty() || text == failOnText)) {
        failing_ = true;
      }
      if (failing_) {
        written.failure = failWith;
        return written;
      }
      lost_ = lost_ || (!loseFromText.empty() && text == loseFromText);
      gone_ = gone_ || (!readerGoesAtText.empty() && text == readerGoesAtText);
      if (lost_ || gone_) return written;
      bytes.append(text);
      written.bytes += text.size();
    }
    return written;
  }
  [[nodiscard]] bool textLost() const override { return lost_; }
  [[nodiscard]] bool readerGone() const override { return gone_; }

 private:
  bool failing_ = false;
  bool lost_ = false;
  bool gone_ = false;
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

// What the console told its host, in order: "paused", "resumed", "ended". onNotice is called
// with each as it comes, so a test can look at what stands at that moment.
class RecordingNotices final : public console::HostNotices {
 public:
  std::vector<std::string> told;
  std::function<void(std::string_view)> onNotice;

  void paused() override { note("paused"); }
  void resumed() override { note("resumed"); }
  void ended() override { note("ended"); }

  // Whether the console is paused now, as the notices tell it.
  [[nodiscard]] bool inPause() const {
    const auto last = std::find_if(told.rbegin(), told.rend(), [](const std::string& notice) {
      return notice == "paused" || notice == "resumed";
    });
    return last != told.rend() && *last == "paused";
  }

 private:
  void note(std::string_view notice) {
    told.emplace_back(notice);
    if (onNotice) onNotice(notice);
  }
};

// A console on fake devices. Keys typed with type() reach the console as a host's do: at its
// next look at the host's events (a wait, or a frame while it draws).
struct FakeMachine {
  FakeSystem system;
  RecordingDisplay display;
  FakeEvents events;
  ScriptedInput input;
  CapturingOutput output;
  FakePrinter printer;
  RecordingNotices notices;
  console::Console console{{system, display, events, input, output, printer, notices}};

  void type(const console::KeyEvent& key) { events.type(key); }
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

// The step a report's location part names ("line N of"), or -1 when the text holds none.
inline int reportedStep(std::string_view text) {
  constexpr std::string_view marker = " in line ";
  const std::size_t at = text.rfind(marker);
  if (at == std::string_view::npos) return -1;
  int step = 0;
  for (std::size_t i = at + marker.size(); i < text.size() && text[i] >= '0' && text[i] <= '9';
       ++i) {
    step = step * 10 + (text[i] - '0');
  }
  return step;
}

// Row r of the screen as text.
inline std::string rowText(const console::TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::screenColumns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column).character));
  }
  return text;
}

}  // namespace veldran::testing
