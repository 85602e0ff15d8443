#include "QuizScreenshots.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "console/Console.h"
#include "platform/headless/Headless.h"
#include "quiz/QuizDriver.h"

namespace veldran::screenshot {
namespace {

using console::TextScreen;

// The answers that score 13 points, the most there are, and the key for the score page.
constexpr std::string_view answers = "cbcabcabaccab";
constexpr char scorePageKey = ' ';
// The score page is drawn completely when its last line, the sign-off, stands above the
// write position.
constexpr std::string_view signOffEnd = "doegie !!!!!";
// A wait shows the same screen over and over while no key comes; this many times means that
// the script did not recognise the wait and would wait for ever.
constexpr int presentsWithoutProgress = 10'000;

struct ProgramEnded {};

class ScriptedSystem final : public console::SystemServices {
 public:
  [[nodiscard]] console::SystemVersion version() const override { return {5, 0}; }
  [[nodiscard]] bool standardInputIsConsole() const override { return true; }
  [[nodiscard]] bool standardOutputIsConsole() const override { return true; }
  [[noreturn]] void exitProcess(int /*status*/) override { throw ProgramEnded{}; }
};

std::string rowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::screenColumns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column).character));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The text of the row above the write position, which the last line written ended.
std::string lastLineWritten(const TextScreen& screen) {
  const console::Position at = screen.cursor();
  if (at.column != 1 || at.row < 2) return {};
  return rowText(screen, at.row - 1);
}

// The number of the question whose heading the screen shows, or 0.
int questionOnScreen(const TextScreen& screen) {
  constexpr std::string_view heading = "Question ";
  for (int row = 1; row <= console::screenRows; ++row) {
    const std::string text = rowText(screen, row);
    if (!text.starts_with(heading)) continue;
    int number = 0;
    const char* first = text.data() + heading.size();
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
    if (error == std::errc{} && end != first && *end == ':') return number;
  }
  return 0;
}

// Stands for the display: looks at every screen the console shows and types the next key
// when the screen is the one the quiz waits on.
class ScriptedDisplay final : public console::Display {
 public:
  std::vector<NamedScreen> kept;
  console::Console* console = nullptr;

  console::Position takeOver() override { return {1, 1}; }

  void present(const TextScreen& screen) override {
    if (answered_ < static_cast<int>(answers.size())) {
      if (lastLineWritten(screen) == quiz::choosePrompt &&
          questionOnScreen(screen) == answered_ + 1) {
        ++answered_;
        if (answered_ == 1 || answered_ == 7) keep("question-" + std::to_string(answered_), screen);
        type(answers[static_cast<std::size_t>(answered_ - 1)]);
        return;
      }
    } else if (!scorePageDone_ && lastLineWritten(screen).ends_with(signOffEnd)) {
      scorePageDone_ = true;
      keep("score-page", screen);
      type(scorePageKey);
      return;
    }
    // Not yet the screen of a wait: drawing goes on, or the wait shows it again.
    if (++presentsSinceKey_ > presentsWithoutProgress) {
      throw std::runtime_error("the quiz waits on a screen the script does not know");
    }
  }

  void giveBack(const TextScreen& screen) override {
    if (scorePageDone_) keep("farewell", screen);
  }

 private:
  void keep(std::string name, const TextScreen& screen) {
    kept.push_back({std::move(name), screen});
  }
  void type(char key) {
    presentsSinceKey_ = 0;
    console->keyPressed(console::KeyEvent::character(static_cast<std::uint8_t>(key)));
  }

  int answered_ = 0;
  bool scorePageDone_ = false;
  int presentsSinceKey_ = 0;
};

}  // namespace

std::vector<NamedScreen> playQuizForScreenshots() {
  ScriptedSystem system;
  ScriptedDisplay display;
  platform::NoEvents events;
  platform::EndedInput input;
  platform::DiscardingOutput output;
  platform::NoPrinter printer;
  console::Console console({system, display, events, input, output, printer});
  display.console = &console;
  try {
    console.startProgram(quiz::moduleName, [&] { quiz::QuizDriver(console).run(); });
  } catch (const ProgramEnded&) {
  }
  if (display.kept.size() != 4) {
    throw std::runtime_error("the quiz ended before all its screens were seen");
  }
  return std::move(display.kept);
}

}  // namespace veldran::screenshot
