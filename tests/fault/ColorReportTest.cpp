// A terminal whose type promises palette colours only may keep exact ones: the program asks it
// for its report of the colours in force while the background is a 24-bit colour, draws the
// first screen without waiting, and draws again in the exact colours once the report says
// they work. Here the terminal answers that question in time, late, wrongly or never.

#include <optional>
#include <string>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

// The light grey on blue of the introduction's rows, as each mode shows it.
e2e::TermColor bodyBackground(e2e::ColorMode mode) {
  return e2e::appearanceOf(mode, e2e::pc::lightGrey, e2e::pc::blue).background;
}

bool showsBodyIn(const FaultTerminal& terminal, e2e::ColorMode mode) {
  return terminal.cell(3, 1).background == bodyBackground(mode) &&
         terminal.cell(25, 80).background == bodyBackground(mode);
}

FaultLaunch paletteLaunch(std::optional<std::string> report) {
  FaultLaunch launch = faultLaunch();
  launch.environment = {{"TERM", "xterm-256color"}};
  launch.replies.colorReport = std::move(report);
  return launch;
}

struct ReportCase {
  const char* name;
  std::optional<std::string> report;  // none: the terminal never answers the question
  e2e::ColorMode shown;
  friend void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }
};

class ColorReport : public ::testing::TestWithParam<ReportCase> {};

// The report comes before the first key: by the second question the colours are settled.
TEST_P(ColorReport, DecidesTheColoursOfTheScreens) {
  const ReportCase& c = GetParam();
  FaultTerminal terminal(paletteLaunch(c.report));
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(0, 1)));
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 2); }));
  EXPECT_TRUE(showsBodyIn(terminal, c.shown))
      << "shows " << terminal.cell(3, 1).background << ", expected " << bodyBackground(c.shown);
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(1), 2));
  endTheScorePage(terminal);
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
  EXPECT_EQ(terminal.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ColorReport,
    ::testing::Values(
        ReportCase{"SubParameters", "\x1bP1$r0;48:2::1:2:3m\x1b\\", e2e::ColorMode::TrueColor},
        ReportCase{"PlainParameters", "\x1bP1$r0;48;2;1;2;3m\x1b\\", e2e::ColorMode::TrueColor},
        ReportCase{"WithoutColourSpace", "\x1bP1$r48:2:1:2:3m\x1b\\", e2e::ColorMode::TrueColor},
        ReportCase{"PaletteEntry", "\x1bP1$r0;48;5;16m\x1b\\", e2e::ColorMode::Palette256},
        ReportCase{"AnotherColour", "\x1bP1$r0;48:2::1:2:4m\x1b\\", e2e::ColorMode::Palette256},
        ReportCase{"PartOfTheColour", "\x1bP1$r0;48:2::1:2m\x1b\\", e2e::ColorMode::Palette256},
        ReportCase{"TheColourAsForeground", "\x1bP1$r0;38:2::1:2:3m\x1b\\",
                   e2e::ColorMode::Palette256},
        ReportCase{"NotSupported", "\x1bP0$r\x1b\\", e2e::ColorMode::Palette256},
        ReportCase{"Never", std::nullopt, e2e::ColorMode::Palette256}),
    [](const auto& info) { return std::string(info.param.name); });

// A report that comes after the first screen, with keys typed before it, repaints the screen
// once in the exact colours and takes no key.
TEST(ColorReport, ThatComesLateRepaintsTheScreenOnce) {
  FaultTerminal terminal(paletteLaunch(std::nullopt));
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(0, 2)));
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 3); }));
  ASSERT_TRUE(showsBodyIn(terminal, e2e::ColorMode::Palette256));
  terminal.type("\x1bP1$r0;48:2::1:2:3m\x1b\\");
  EXPECT_TRUE(terminal.waitUntil([&] { return showsBodyIn(terminal, e2e::ColorMode::TrueColor); }))
      << terminal.cell(3, 1).background;
  EXPECT_TRUE(showsQuestion(terminal, 3));
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(2), 3));
  EXPECT_TRUE(showsBodyIn(terminal, e2e::ColorMode::TrueColor));
  endTheScorePage(terminal);
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

// The user decides last: palette colours asked for, or no colour, stay so whatever the
// terminal reports.
TEST(ColorReport, IsPassedOverWhenTheUserChoseTheColours) {
  struct Choice {
    const char* name;
    e2e::EnvironmentSetting setting;
    e2e::ColorMode shown;
  };
  for (const Choice& choice :
       {Choice{"COLORTERM=palette", {"COLORTERM", "palette"}, e2e::ColorMode::Palette256},
        Choice{"NO_COLOR=1", {"NO_COLOR", "1"}, e2e::ColorMode::Monochrome}}) {
    SCOPED_TRACE(choice.name);
    FaultLaunch launch = paletteLaunch("\x1bP1$r0;48:2::1:2:3m\x1b\\");
    launch.environment.push_back(choice.setting);
    FaultTerminal terminal(launch);
    ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(0, 1)));
    ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 2); }));
    EXPECT_TRUE(showsBodyIn(terminal, choice.shown)) << terminal.cell(3, 1).background;
    ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(1), 2));
    endTheScorePage(terminal);
  }
}

}  // namespace
}  // namespace veldran::fault
