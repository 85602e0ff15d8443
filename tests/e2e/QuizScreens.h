#pragma once
// What the quiz is expected to show, independently of how the program draws it: the 80x25
// grid of each screen as characters and PC colour numbers, how a PC colour looks in the
// emulator in each colour mode the program can pick, and the checks that compare a terminal
// session against them.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "TerminalHarness.h"
#include "quiz/QuestionBank.h"

namespace veldran::e2e {

inline constexpr int gridRows = 25;
inline constexpr int gridColumns = 80;

// The PC colours by number.
namespace pc {
inline constexpr int black = 0, blue = 1, red = 4, lightGrey = 7, yellow = 14, white = 15;
}

// The ways the program sends colours, and the environment that makes it choose each.
enum class ColorMode { TrueColor, Palette256, Ansi16, Ansi8, Monochrome };

struct ColorSetup {
  const char* name;
  ColorMode mode;
  std::vector<EnvironmentSetting> environment;
  friend void PrintTo(const ColorSetup& setup, std::ostream* out) { *out << setup.name; }
};
// Every mode, with a terminal type whose terminfo entry (or the lack of one) selects it.
std::vector<ColorSetup> colorSetups();
const ColorSetup& colorSetup(ColorMode mode);

// How a cell of PC colours looks in the emulator.
struct Appearance {
  TermColor foreground;
  TermColor background;
  bool bold = false;
  bool reverse = false;
};
Appearance appearanceOf(ColorMode mode, int foreground, int background);
// The colour of the border around the grid; monochrome shows no border.
TermColor borderColorOf(ColorMode mode, int color);

// An expected 80x25 screen. Rows and columns from 1.
class ExpectedScreen {
 public:
  struct Cell {
    char character = ' ';
    int foreground = pc::lightGrey;
    int background = pc::black;
  };
  // Cleared to spaces in these colours, as clearing the screen leaves it.
  ExpectedScreen(int foreground, int background, int border);
  void write(int row, int column, std::string_view text, int foreground, int background);
  [[nodiscard]] const Cell& at(int row, int column) const;
  [[nodiscard]] std::string rowText(int row) const;
  [[nodiscard]] int border() const { return border_; }

 private:
  std::vector<Cell> cells_;
  int border_;
};

// The quiz's fixed texts as the user sees them.
std::string titleBar();
std::string scoreTitleBar();
inline constexpr std::string_view choosePrompt = "Choose a, b or c:";
inline constexpr std::string_view thanks = "Thanx for using this software!";
inline constexpr std::string_view notARealGuy =
    "You are not a real guy, which probably is better than realy being one.";
inline constexpr std::string_view realGuyLabel = "You are a real guy and your guy-percentage is:";
inline constexpr std::string_view signOff = "        Well . . . . . . .......... doegie !!!!!";

// Where a question screen puts its rows.
struct QuestionLayout {
  int heading;  // "Question N:"
  int firstPrompt;
  int firstOption;
  int choose;  // "Choose a, b or c:"
};
QuestionLayout layoutOf(const quiz::Question& question);

ExpectedScreen questionScreen(const quiz::Question& question);
// The score page with the text of its score row and verdict row.
ExpectedScreen scorePage(std::string_view scoreRow, std::string_view verdictRow);
ExpectedScreen farewellScreen();

// The cells of the grid that look different from the expected screen (for a blank, its
// background; for any other character, its colours and attributes too), clipped to the
// terminal, one readable line each (at most maxReported of them, then a count); empty when all
// match.
std::vector<std::string> gridMismatches(const TerminalSession& session,
                                        const ExpectedScreen& expected, ColorMode mode,
                                        std::size_t maxReported = 12);
// The cells outside the grid that are not blank in the border colour.
std::vector<std::string> borderMismatches(const TerminalSession& session, ColorMode mode,
                                          int border, std::size_t maxReported = 12);
bool showsScreen(const TerminalSession& session, const ExpectedScreen& expected, ColorMode mode);

// What is not as a program that has ended must leave the terminal: settings as at the start,
// cursor shown, autowrap on, the pen reset. Empty when all is well.
std::vector<std::string> givenBackProblems(const TerminalSession& session);

// The answer keys whose weights add up to the score of each question; the sum of the weights.
float scoreOf(std::string_view answers);

}  // namespace veldran::e2e
