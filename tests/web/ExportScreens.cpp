// Writes what the quiz is expected to show, as the terminal end-to-end tests expect it, into a
// JSON file that the browser tests read: each screen's rows as text and as PC colour numbers,
// and the exact colour each number shows as in true colour. The page under test never
// computes any of it.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuizScreens.h"

namespace veldran::e2e {
namespace {

constexpr std::string_view breakNotice = "*Break*";
constexpr std::string_view closingPrompt = "Hit any key to return to system";
constexpr char hexDigits[] = "0123456789abcdef";

std::string hexOf(const TermColor& color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red, color.green, color.blue);
  return text;
}

// The quiz's texts are printable ASCII without quotes or backslashes but for the title's
// apostrophes; escape what JSON asks all the same.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char character : text) {
    if (character == '"' || character == '\\') out.push_back('\\');
    out.push_back(character);
  }
  return out + "\"";
}

std::string screenJson(const ExpectedScreen& screen) {
  std::string json = "{\"border\": " + std::to_string(screen.border()) + ", \"rows\": [";
  for (int row = 1; row <= gridRows; ++row) {
    std::string foreground;
    std::string background;
    for (int column = 1; column <= gridColumns; ++column) {
      foreground.push_back(hexDigits[screen.at(row, column).foreground & 15]);
      background.push_back(hexDigits[screen.at(row, column).background & 15]);
    }
    json += std::string(row == 1 ? "" : ",") + "\n  {\"text\": " + quoted(screen.rowText(row)) +
            ", \"foreground\": " + quoted(foreground) + ", \"background\": " + quoted(background) +
            "}";
  }
  return json + "]}";
}

struct NamedScreen {
  std::string name;
  ExpectedScreen screen;
};

std::vector<NamedScreen> expectedScreens() {
  std::vector<NamedScreen> screens;
  for (int number = 1; number <= quiz::questionCount; ++number) {
    const quiz::Question& question = quiz::QuestionBank::question(number);
    screens.push_back({"question " + std::to_string(number), questionScreen(question)});
    // A break at the question: the notice on the row below the prompt, the closing prompt on
    // the next.
    ExpectedScreen broken = questionScreen(question);
    const int noticeRow = layoutOf(question).choose + 1;
    broken.write(noticeRow, 1, breakNotice, pc::lightGrey, pc::blue);
    broken.write(noticeRow + 1, 1, closingPrompt, pc::lightGrey, pc::blue);
    screens.push_back({"break at question " + std::to_string(number), broken});
  }
  screens.push_back(
      {"score 13", scorePage("Your score: 13 ", std::string(realGuyLabel) + " 100 ")});
  screens.push_back({"score 11", scorePage("Your score: 11 ", std::string(realGuyLabel) + " 50 ")});
  screens.push_back({"score -3", scorePage("Your score:-3 ", std::string(notARealGuy))});
  screens.push_back({"farewell", farewellScreen()});
  return screens;
}

struct ScoreRun {
  const char* name;
  const char* answers;
  float score;
};

// Answers that the question table's weights make worth each score page above.
constexpr ScoreRun scoreRuns[] = {
    {"score 13", "cBcAbCaBaCcAb", 13.0F},
    {"score 11", "aacabcabaccab", 11.0F},
    {"score -3", "aaabaabacaaba", -3.0F},
};

std::string expectationsJson() {
  std::string json = "{\"colors\": [";
  for (int color = 0; color < 16; ++color) {
    json += std::string(color == 0 ? "" : ", ") +
            quoted(hexOf(appearanceOf(ColorMode::TrueColor, color, color).foreground));
  }
  json += "],\n\"answers\": {";
  for (const ScoreRun& run : scoreRuns) {
    if (scoreOf(run.answers) != run.score) {
      throw std::logic_error(std::string("the answers are not worth ") + run.name);
    }
    json +=
        std::string(&run == scoreRuns ? "" : ", ") + quoted(run.name) + ": " + quoted(run.answers);
  }
  json += "},\n\"screens\": {";
  bool first = true;
  for (const NamedScreen& named : expectedScreens()) {
    json +=
        std::string(first ? "" : ",") + "\n" + quoted(named.name) + ": " + screenJson(named.screen);
    first = false;
  }
  return json + "}}\n";
}

}  // namespace
}  // namespace veldran::e2e

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUTPUT.json\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << veldran::e2e::expectationsJson();
  out.close();
  if (!out) {
    std::cerr << argv[0] << ": cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
