#include "QuizScreenshots.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "console/Console.h"
#include "quiz/QuizDriver.h"
#include "support/FakeDevices.h"

namespace veldran::screenshot {
namespace {

using console::TextScreen;

// The answers that score 13 points, the most there are, and the key for the score page.
constexpr std::string_view answers = "cbcabcabaccab";
constexpr char scorePageKey = ' ';
// The score page is drawn completely when its last line, the sign-off, stands above the
// write position.
constexpr std::string_view signOffEnd = "doegie !!!!!";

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

// Looks at every screen the console shows and types the next key when the screen is the one
// the quiz waits on.
class ScreenshotPlayer {
 public:
  std::vector<NamedScreen> kept;
  console::Console* console = nullptr;

  void shown(const TextScreen& screen) {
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
    // Not yet the screen of a wait: drawing goes on. A wait the script does not know finds no
    // key, and the fake keyboard counts as gone after a while: the quiz then ends early.
  }

  void givenBack(const TextScreen& screen) {
    if (scorePageDone_) keep("farewell", screen);
  }

 private:
  void keep(std::string name, const TextScreen& screen) {
    kept.push_back({std::move(name), screen});
  }
  void type(char key) const {
    console->keyPressed(console::KeyEvent::character(static_cast<std::uint8_t>(key)));
  }

  int answered_ = 0;
  bool scorePageDone_ = false;
};

}  // namespace

std::vector<NamedScreen> playQuizForScreenshots() {
  testing::FakeMachine machine;
  ScreenshotPlayer player;
  player.console = &machine.console;
  machine.display.onPresent = [&](const TextScreen& screen) { player.shown(screen); };
  machine.display.onGiveBack = [&](const TextScreen& screen) { player.givenBack(screen); };
  try {
    machine.console.startProgram(quiz::moduleName,
                                 [&] { quiz::QuizDriver(machine.console).run(); });
  } catch (const testing::ProgramExit&) {
  }
  if (player.kept.size() != 4) {
    throw std::runtime_error("the quiz ended before all its screens were seen");
  }
  return std::move(player.kept);
}

}  // namespace veldran::screenshot
