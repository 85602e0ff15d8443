/*
 * Builds the 80x25 screens the quiz should show as characters with PC colour numbers, and compares
 * a terminal session with them cell by cell. The builders know nothing of colour modes: the
 * comparison passes each cell's two numbers through the mode's mapping, so one expected screen
 * serves all five modes. Cells outside the grid are checked separately against a single border
 * colour. The comparisons return readable lines, and an empty list means a match. Further helpers
 * supply the environment for each mode, check the state the terminal is left in, and work out a
 * score from the question table.
 */
#include "QuizScreens.h"

#include <array>
#include <cctype>
#include <sstream>
#include <stdexcept>

#include "console/ScreenTypes.h"

namespace veldran::e2e {
namespace {

using console::pcPalette;
using console::Rgb;

// The nearest entry of xterm's 6x6x6 cube (levels 0, 95, 135, 175, 215, 255) or grey ramp
// (8 + 10 n) for each PC colour, by squared distance; never one of the themable 0 to 15.
// For example blue (0,0,170) is nearest (0,0,175) = 16 + 3 = 19, light grey is nearest grey
// 168 = 232 + 16 = 248.
constexpr std::array<int, 16> palette256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                            240, 63, 83, 87, 203, 207, 227, 231};

// PC colour numbers order their bits blue, green, red; ANSI colour numbers red, green, blue.
constexpr int ansiOf(int color) {
  // Swaps bits 0 and 2 and leaves bit 1 alone: blue 1 becomes 4, red 4 becomes 1, cyan 3 (011)
  // becomes 6 (110). Only the low three bits survive, so callers handle the bright bit, 8,
  // themselves.
  return ((color & 1) << 2) | (color & 2) | ((color & 4) >> 2);
}

// A light background is shown reversed on a monochrome terminal (Rec. 601 luma above a third).
bool isLight(int color) {
  const Rgb c = pcPalette[static_cast<std::size_t>(color)];
  // The weights add up to 1000, so a grey of level 85 is exactly the limit and does not count as
  // light. Blue (0,0,170) gives 114 * 170 = 19380, well below 85000, and is dark.
  return 299 * c.red + 587 * c.green + 114 * c.blue > 85 * 1000;
}

// The number indexes the palette directly, so it must be 0 to 15.
TermColor rgbOf(int color) {
  const Rgb c = pcPalette[static_cast<std::size_t>(color)];
  return TermColor::rgb(c.red, c.green, c.blue);
}

void addLimited(std::vector<std::string>& list, std::size_t& count, std::size_t maxReported,
                const std::string& line) {
  // The count goes up even when the line is dropped, because addOverflow needs the full total.
  if (count++ < maxReported) list.push_back(line);
}

void addOverflow(std::vector<std::string>& list, std::size_t count, std::size_t maxReported) {
  // With 15 mismatches and a limit of 12 this adds "... 3 more"; at or below the limit it adds
  // nothing.
  if (count > maxReported) list.push_back("... " + std::to_string(count - maxReported) + " more");
}

}  // namespace

// TrueColor, Palette256 and Monochrome share one TERM, so only COLORTERM and NO_COLOR tell them
// apart. Changing either variable in a row can make the program pick a different mode from the one
// the row names.
std::vector<ColorSetup> colorSetups() {
  return {
      {"TrueColor", ColorMode::TrueColor, {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}},
      // The emulator keeps exact colours and says so when asked: the palette modes are asked
      // for, as a user of a palette terminal would.
      {"Palette256", ColorMode::Palette256, {{"TERM", "xterm-256color"}, {"COLORTERM", "palette"}}},
      // A terminal type terminfo does not know: the sixteen colours nearly every terminal has.
      {"Ansi16", ColorMode::Ansi16, {{"TERM", "veldran-e2e-unknown"}, {"COLORTERM", "palette"}}},
      // xterm's terminfo entry declares eight colours.
      {"Ansi8", ColorMode::Ansi8, {{"TERM", "xterm"}, {"COLORTERM", "palette"}}},
      {"Monochrome", ColorMode::Monochrome, {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}},
  };
}

const ColorSetup& colorSetup(ColorMode mode) {
  // Built once and kept for the life of the program, so the returned reference stays valid.
  static const std::vector<ColorSetup> setups = colorSetups();
  for (const ColorSetup& setup : setups) {
    if (setup.mode == mode) return setup;
  }
  // Reached when a mode has no row in colorSetups(), for instance after a new enumerator is added
  // without one.
  throw std::logic_error("no setup for colour mode");
}

Appearance appearanceOf(ColorMode mode, int foreground, int background) {
  switch (mode) {
    case ColorMode::TrueColor:
      return {rgbOf(foreground), rgbOf(background)};
    case ColorMode::Palette256:
      return {TermColor::indexed(palette256[static_cast<std::size_t>(foreground)]),
              TermColor::indexed(palette256[static_cast<std::size_t>(background)])};
    case ColorMode::Ansi16:
      // The foreground keeps its bright bit while the background loses it: yellow 14 becomes 8 +
      // ansiOf(6) = 8 + 3 = 11.
      return {TermColor::indexed((foreground & 8) + ansiOf(foreground & 7)),
              TermColor::indexed(ansiOf(background & 7))};
    case ColorMode::Ansi8:
      // Eight colours leave no bright half, so brightness is expected as bold: yellow 14 is index
      // 3 and bold.
      return {TermColor::indexed(ansiOf(foreground & 7)),
              TermColor::indexed(ansiOf(background & 7)), foreground >= 8};
    case ColorMode::Monochrome:
      // No colour is sent, so only bold and reverse carry the look: red on light grey becomes
      // plain reversed text, white on blue becomes bold.
      return {TermColor::defaultColor(), TermColor::defaultColor(), foreground >= 8,
              isLight(background & 7)};
  }
  return {};
}

TermColor borderColorOf(ColorMode mode, int color) {
  switch (mode) {
    case ColorMode::TrueColor:
      return rgbOf(color);
    case ColorMode::Palette256:
      return TermColor::indexed(palette256[static_cast<std::size_t>(color)]);
    case ColorMode::Ansi16:
      // Unlike the cell backgrounds in appearanceOf, the border keeps its bright bit here: 9 gives
      // 8 + ansiOf(1) = 12.
      return TermColor::indexed((color & 8) + ansiOf(color & 7));
    case ColorMode::Ansi8:
      return TermColor::indexed(ansiOf(color & 7));
    case ColorMode::Monochrome:
      return TermColor::defaultColor();
  }
  return {};
}

// ---------------------------------------------------------------------------------------------

ExpectedScreen::ExpectedScreen(int foreground, int background, int border)
    : cells_(static_cast<std::size_t>(gridRows * gridColumns), Cell{' ', foreground, background}),
      border_(border) {}

void ExpectedScreen::write(int row, int column, std::string_view text, int foreground,
                           int background) {
  // Text may end exactly in column 80: 80 characters from column 1 give 0 + 80 and pass, 81 throw.
  // Without this check the excess would land at the start of the next row. Only the right edge is
  // checked; the caller keeps row and column within the grid, counting from 1.
  if (column - 1 + static_cast<int>(text.size()) > gridColumns) {
    throw std::logic_error("expected text runs past the row: " + std::string(text));
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Cells lie row after row, so row 3, column 1 is index 2 * 80 + 0 = 160. Each write replaces
    // character and both colours, so a later write wins.
    cells_[static_cast<std::size_t>((row - 1) * gridColumns + column - 1) + i] = {
        text[i], foreground, background};
  }
}

const ExpectedScreen::Cell& ExpectedScreen::at(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * gridColumns + column - 1)];
}

std::string ExpectedScreen::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= gridColumns; ++column) text.push_back(at(row, column).character);
  return text;
}

std::string titleBar() {
  // 26 characters and 54 spaces fill the row, which carries the bar's light grey background to
  // column 80.
  return "The Quorblaxitude test !!!" + std::string(54, ' ');
}

std::string scoreTitleBar() {
  // 26 + 36 = 62, so the right-hand text starts in column 63 and its 18 characters end in column
  // 80.
  return "The Quorblaxitude test !!!" + std::string(36, ' ') + "Score page !!!!!!!";
}

QuestionLayout layoutOf(const quiz::Question& question) {
  // The ordinary header is the title bar, the introduction on rows 3, 5 and 6 and an empty
  // row; the compact one only the title bar and an empty row.
  const int heading = question.form == quiz::HeaderForm::Ordinary ? 8 : 3;
  const int firstPrompt = heading + 1;
  // The extra 1, here and for the choose row, leaves an empty row between the blocks. With the
  // ordinary header, two prompt lines and three options, the heading is on row 8, the prompt on 9,
  // the options on 12 and the choose line on 16.
  const int firstOption = firstPrompt + static_cast<int>(question.prompt.size()) + 1;
  const int choose = firstOption + static_cast<int>(question.options.size()) + 1;
  return {heading, firstPrompt, firstOption, choose};
}

ExpectedScreen questionScreen(const quiz::Question& question) {
  // Rows not written below stay blank on blue, so leftovers from an earlier screen count as
  // mismatches.
  ExpectedScreen screen(pc::lightGrey, pc::blue, pc::blue);
  screen.write(1, 1, titleBar(), pc::red, pc::lightGrey);
  if (question.form == quiz::HeaderForm::Ordinary) {
    screen.write(3, 1, "This test determents whether you are a real 'guy' or not.", pc::lightGrey,
                 pc::blue);
    screen.write(5, 1, "In order to determine if you're a real guy the following questions should",
                 pc::lightGrey, pc::blue);
    screen.write(6, 1, "be answered.", pc::lightGrey, pc::blue);
  }
  const QuestionLayout layout = layoutOf(question);
  screen.write(layout.heading, 1, "Question " + std::to_string(question.number) + ":", pc::white,
               pc::blue);
  int row = layout.firstPrompt;
  for (const std::string_view line : question.prompt) {
    screen.write(row++, 1, line, pc::lightGrey, pc::blue);
  }
  row = layout.firstOption;
  for (const std::string_view line : question.options) {
    screen.write(row++, 1, line, pc::lightGrey, pc::blue);
  }
  screen.write(layout.choose, 1, choosePrompt, pc::lightGrey, pc::blue);
  return screen;
}

ExpectedScreen scorePage(std::string_view scoreRow, std::string_view verdictRow) {
  ExpectedScreen screen(pc::lightGrey, pc::blue, pc::blue);
  screen.write(1, 1, scoreTitleBar(), pc::red, pc::lightGrey);
  screen.write(2, 1, scoreRow, pc::lightGrey, pc::blue);
  screen.write(6, 1, verdictRow, pc::lightGrey, pc::blue);
  screen.write(10, 1, signOff, pc::lightGrey, pc::blue);
  return screen;
}

ExpectedScreen farewellScreen() {
  ExpectedScreen screen(pc::lightGrey, pc::black, pc::black);
  screen.write(1, 1, titleBar(), pc::red, pc::lightGrey);
  screen.write(5, 1, thanks, pc::yellow, pc::black);
  return screen;
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> gridMismatches(const TerminalSession& session,
                                        const ExpectedScreen& expected, ColorMode mode,
                                        std::size_t maxReported) {
  std::vector<std::string> mismatches;
  std::size_t count = 0;
  // A terminal smaller than the grid is compared only as far as it reaches; cells beyond it are
  // not reported.
  const int rows = std::min(session.size().rows, gridRows);
  const int columns = std::min(session.size().columns, gridColumns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const ExpectedScreen::Cell& want = expected.at(row, column);
      const Appearance look = appearanceOf(mode, want.foreground, want.background);
      const ScreenCell got = session.cell(row, column);
      // A blank shows only its background: its foreground and boldness cannot be seen.
      const bool blank = want.character == ' ';
      // Going through unsigned char keeps a byte above 127 from turning into a huge code point
      // where char is signed. Reverse is compared even for a blank, since it changes the
      // background that is seen; blink and underline are never expected.
      if (got.character == static_cast<char32_t>(static_cast<unsigned char>(want.character)) &&
          (blank || (got.foreground == look.foreground && got.bold == look.bold)) &&
          got.background == look.background && got.reverse == look.reverse && !got.blink &&
          !got.underline) {
        continue;
      }
      std::ostringstream line;
      line << "row " << row << " column " << column << ": expected '" << want.character << "' fg "
           << look.foreground << " bg " << look.background << (look.bold ? " bold" : "")
           << (look.reverse ? " reverse" : "") << ", got " << got;
      addLimited(mismatches, count, maxReported, line.str());
    }
  }
  addOverflow(mismatches, count, maxReported);
  return mismatches;
}

std::vector<std::string> borderMismatches(const TerminalSession& session, ColorMode mode,
                                          int border, std::size_t maxReported) {
  std::vector<std::string> mismatches;
  std::size_t count = 0;
  const TermColor want = borderColorOf(mode, border);
  for (int row = 1; row <= session.size().rows; ++row) {
    for (int column = 1; column <= session.size().columns; ++column) {
      // On a terminal of 80x25 or less every cell is skipped here, so the result is empty.
      if (row <= gridRows && column <= gridColumns) continue;
      const ScreenCell got = session.cell(row, column);
      // The foreground is left out because a border cell is a space and shows none of it.
      if (got.character == U' ' && got.background == want && !got.reverse) continue;
      std::ostringstream line;
      line << "border row " << row << " column " << column << ": expected ' ' bg " << want
           << ", got " << got;
      addLimited(mismatches, count, maxReported, line.str());
    }
  }
  addOverflow(mismatches, count, maxReported);
  return mismatches;
}

// With none to be reported in full, any mismatch still leaves its "... more" line.
bool showsScreen(const TerminalSession& session, const ExpectedScreen& expected, ColorMode mode) {
  return gridMismatches(session, expected, mode, 0).empty() &&
         borderMismatches(session, mode, expected.border(), 0).empty();
}

// Collects every problem instead of stopping at the first, so one failed test names them all. It
// reads the session's present state and is meaningful only once the program has ended.
std::vector<std::string> givenBackProblems(const TerminalSession& session) {
  std::vector<std::string> problems;
  for (const std::string& difference :
       termiosDifferences(session.settingsAtStart(), session.settingsNow())) {
    problems.push_back("terminal settings differ from the start: " + difference);
  }
  if (!session.cursor().visible) problems.emplace_back("the cursor is hidden");
  if (!session.autowrap()) problems.emplace_back("autowrap is off");
  if (!session.pen().isReset()) {
    std::ostringstream line;
    line << "the attributes are not reset: " << session.pen();
    problems.push_back(line.str());
  }
  return problems;
}

float scoreOf(std::string_view answers) {
  // A partial run has no score here: too few or too many answers throw, which also keeps the index
  // below within the table.
  if (answers.size() != quiz::QuestionBank::all().size()) {
    throw std::logic_error("one answer per question");
  }
  float score = 0;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // Either case counts the same: 'a' gives 0, 'b' 1 and 'c' or 'C' 2, which is cast to the
    // choice. Other characters are not filtered out, so the caller passes only a, b and c.
    const int choice = std::tolower(static_cast<unsigned char>(answers[i])) - 'a';
    score += quiz::QuestionBank::all()[i].weight(static_cast<quiz::Choice>(choice));
  }
  return score;
}

}  // namespace veldran::e2e
