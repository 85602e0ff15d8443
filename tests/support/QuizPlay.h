#pragma once
// Plays the real quiz on the fake devices and keeps each screen it waits on: for the tests of
// the quiz's screens, the benchmarks' screens and the README's screenshots.
//
// A wait is told by what the screen shows, not by when the console shows it (it also shows
// its screen while drawing goes on): a question screen whose last line is "Choose a, b or c:",
// or the score page once its sign-off is written. At each wait the next key is typed; when the
// keys have run out nothing is, and the fake keyboard soon counts as gone, which ends the run.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/TextScreen.h"
#include "quiz/QuizDriver.h"
#include "support/FakeDevices.h"

namespace veldran::testing {

// A screen the quiz waited on for a key.
struct WaitingScreen {
  int question = 0;  // 1 to 13, or 0 for the score page
  console::TextScreen screen;
};

struct QuizPlay {
  std::vector<WaitingScreen> waits;           // in the order the quiz waited
  std::optional<console::TextScreen> ending;  // the screen the program left, once it ended
  int status = -1;
};

namespace play {

// A row's text without its trailing blanks.
inline std::string trimmedRow(const console::TextScreen& screen, int row) {
  std::string text = rowText(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The row above the write position: the last line written.
inline std::string lastLineWritten(const console::TextScreen& screen) {
  const console::Position at = screen.cursor();
  if (at.column != 1 || at.row < 2) return {};
  return trimmedRow(screen, at.row - 1);
}

// The number of the question whose heading the screen shows, or 0.
inline int questionOnScreen(const console::TextScreen& screen) {
  constexpr std::string_view heading = "Question ";
  for (int row = 1; row <= console::screenRows; ++row) {
    const std::string text = trimmedRow(screen, row);
    if (!text.starts_with(heading)) continue;
    int number = 0;
    const char* first = text.data() + heading.size();
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
    if (error == std::errc{} && end != first && *end == ':') return number;
  }
  return 0;
}

// The wait the screen shows: a question's number, 0 for the score page, nothing for none.
inline std::optional<int> waitOnScreen(const console::TextScreen& screen) {
  const std::string last = lastLineWritten(screen);
  if (last == quiz::choosePrompt) return questionOnScreen(screen);
  if (last.ends_with("doegie !!!!!")) return 0;  // the score page's sign-off
  return std::nullopt;
}

}  // namespace play

// Plays the whole quiz, typing the next of keys at each wait.
inline QuizPlay playQuiz(std::string_view keys) {
  QuizPlay played;
  FakeMachine machine;
  std::size_t typed = 0;
  machine.display.onPresent = [&](const console::TextScreen& screen) {
    const std::optional<int> wait = play::waitOnScreen(screen);
    if (!wait || typed >= keys.size()) return;
    played.waits.push_back({*wait, screen});
    machine.type(keys[typed++]);
  };
  machine.display.onGiveBack = [&](const console::TextScreen& screen) { played.ending = screen; };
  played.status = machine.run([&] { quiz::QuizDriver(machine.console).run(); });
  return played;
}

}  // namespace veldran::testing
