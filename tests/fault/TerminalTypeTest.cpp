// Terminal types the program cannot learn anything from: TERM unset, empty, `dumb`, a name
// terminfo does not know, a path, a very long name, one with control characters in it. The
// quiz must run in each as in any terminal, in the colours the type allows, and nothing of the
// name may reach the terminal.

#include "E2eTest.h"
#include "FaultCases.h"

namespace veldran::fault {
namespace {

using e2e::ColorMode;
using e2e::TerminalSession;

struct TypeCase {
  const char* name;
  std::optional<std::string> term;
  ColorMode mode;  // what the program makes of it
};

class TerminalType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TerminalType, TheQuizRunsToItsEndAndTheTerminalIsGivenBack) {
  const TypeCase& c = GetParam();
  e2e::LaunchOptions options = e2e::quizLaunch(c.mode);
  options.environment = {{"TERM", c.term}};
  TerminalSession session(options);

  for (int number = 1; number <= 13; ++number) {
    ASSERT_TRUE(e2e::waitForScreen(
        session, e2e::questionScreen(quiz::QuestionBank::question(number)), c.mode));
    session.type(fullMarks.substr(static_cast<std::size_t>(number - 1), 1));
  }
  ASSERT_TRUE(e2e::waitForScreen(
      session, e2e::scorePage("Your score: 13 ", std::string(e2e::realGuyLabel) + " 100 "),
      c.mode));
  session.type(anyKey);
  EXPECT_TRUE(e2e::endsWithStatus(session, e2e::exitedWith(0)));
  EXPECT_TRUE(e2e::showsScreen(session, e2e::farewellScreen(), c.mode)) << session.screenDump();
  EXPECT_EQ(joined(e2e::givenBackProblems(session)), "");
  EXPECT_EQ(session.standardError(), "");
  if (c.term && c.term->size() >= 8) {
    EXPECT_EQ(session.transcript().find(*c.term), std::string::npos)
        << "the terminal type reached the terminal";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, TerminalType,
    ::testing::Values(
        TypeCase{"Unset", std::nullopt, ColorMode::Ansi16},
        TypeCase{"Empty", "", ColorMode::Ansi16}, TypeCase{"Dumb", "dumb", ColorMode::Monochrome},
        TypeCase{"Unknown", "no-such-terminal-veldran", ColorMode::Ansi16},
        TypeCase{"APath", "../../../../../../etc/passwd", ColorMode::Ansi16},
        TypeCase{"AbsolutePath", "/usr/share/terminfo/x/xterm-256color", ColorMode::Ansi16},
        TypeCase{"VeryLong", std::string(8192, 'x'), ColorMode::Ansi16},
        TypeCase{"ControlCharacters", "xterm\x1b]2;pwned-title\x07\x1b[2J", ColorMode::Ansi16}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::fault
