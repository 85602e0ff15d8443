// Terminal types the program cannot learn anything from: TERM unset, empty, a name terminfo
// does not know, a path, a very long name, one with control characters in it. The quiz must
// run in each as in any terminal, in the colours the type allows, and nothing of the name may
// reach the terminal. And the types that say the terminal cannot place its cursor: `dumb`, or
// a known entry without cursor addressing, which get the texts as plain lines.

#include <stdlib.h>

#include <filesystem>
#include <fstream>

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
  friend void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }
};

class TerminalType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TerminalType, TheQuizRunsToItsEndAndTheTerminalIsGivenBack) {
  const TypeCase& c = GetParam();
  e2e::LaunchOptions options = e2e::quizLaunch(c.mode);
  // The emulator would report exact colours: the palette ones are asked for, to see those
  // the type gives.
  options.environment = {{"TERM", c.term}, {"COLORTERM", "palette"}};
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
        TypeCase{"Empty", "", ColorMode::Ansi16},
        TypeCase{"Unknown", "no-such-terminal-veldran", ColorMode::Ansi16},
        TypeCase{"APath", "../../../../../../etc/passwd", ColorMode::Ansi16},
        TypeCase{"AbsolutePath", "/usr/share/terminfo/x/xterm-256color", ColorMode::Ansi16},
        TypeCase{"VeryLong", std::string(8192, 'x'), ColorMode::Ansi16},
        TypeCase{"ControlCharacters", "xterm\x1b]2;pwned-title\x07\x1b[2J", ColorMode::Ansi16}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal type of the test's own, compiled into a terminfo folder of its own: a glass
// teletype with no cursor addressing, as an editor's shell buffer describes itself.
class GlassTerminfo {
 public:
  static constexpr std::string_view name = "veldran-glass";
  GlassTerminfo() {
    std::string folder = (std::filesystem::temp_directory_path() / "veldran-terminfo-XXXXXX");
    if (mkdtemp(folder.data()) == nullptr) return;
    folder_ = folder;
    const std::filesystem::path source = folder_ / "glass.src";
    std::ofstream(source) << name << "|a glass teletype without cursor addressing,\n"
                          << "\tam, cols#80, lines#24,\n\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n";
    const std::string command = "tic -o '" + folder_.string() + "' '" + source.string() + "'";
    compiled_ = std::system(command.c_str()) == 0;
  }
  GlassTerminfo(const GlassTerminfo&) = delete;
  GlassTerminfo& operator=(const GlassTerminfo&) = delete;
  ~GlassTerminfo() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  [[nodiscard]] bool compiled() const { return compiled_; }
  [[nodiscard]] std::string folder() const { return folder_.string(); }

 private:
  std::filesystem::path folder_;
  bool compiled_ = false;
};

struct LineTerminalCase {
  const char* name;
  bool glassEntry;  // TERM names the test's own entry, else TERM=dumb
  friend void PrintTo(const LineTerminalCase& c, std::ostream* out) { *out << c.name; }
};

class LineTerminal : public ::testing::TestWithParam<LineTerminalCase> {
 protected:
  // The program in a terminal of the case's type, once it has written question 1.
  std::unique_ptr<FaultTerminal> start() {
    FaultLaunch launch = faultLaunch();
    if (GetParam().glassEntry) {
      if (!glass_.compiled()) return nullptr;
      launch.environment = {{"TERM", std::string(GlassTerminfo::name)},
                            {"TERMINFO", glass_.folder()}};
    } else {
      launch.environment = {{"TERM", "dumb"}};
    }
    auto terminal = std::make_unique<FaultTerminal>(launch);
    const std::string firstQuestion = reference::expectedTranscript("");
    if (!terminal->waitUntil(
            [&] { return terminal->transcript().size() >= firstQuestion.size(); })) {
      ADD_FAILURE() << "question 1 did not come: " << terminal->transcript();
    }
    return terminal;
  }

 private:
  GlassTerminfo glass_;
};

// What a terminal that cannot place its cursor receives: the texts as lines, exactly what a
// redirected output receives, and nothing else: no escape sequence, no query. It stays the
// console: the keys are read from it, unechoed, and its settings are given back.
TEST_P(LineTerminal, GetsThePlainLinesOfTheQuizAndNothingElse) {
  const std::unique_ptr<FaultTerminal> terminal = start();
  ASSERT_NE(terminal, nullptr) << "tic could not compile the test's terminal type";
  const std::string answers = std::string(fullMarks) + std::string(anyKey);
  terminal->type(answers);
  EXPECT_TRUE(endsWith(*terminal, exitedWith(0)));
  EXPECT_EQ(terminal->transcript(), reference::expectedTranscript(answers));
  EXPECT_EQ(terminal->queriesSeen(), 0);
  EXPECT_EQ(joined(e2e::termiosDifferences(terminal->settingsAtStart(), terminal->settingsNow())),
            "");
  EXPECT_EQ(terminal->standardError(), "");
}

// A break there is reported on the next line, and the closing prompt follows as a line of its
// own, which a key answers.
TEST_P(LineTerminal, EndsABreakWithTheClosingPromptAsALine) {
  const std::unique_ptr<FaultTerminal> terminal = start();
  ASSERT_NE(terminal, nullptr) << "tic could not compile the test's terminal type";
  terminal->type("\x1c");  // Ctrl+\, the break key
  const std::string_view prompt = "Hit any key to return to system";
  ASSERT_TRUE(terminal->waitUntil([&] {
    return terminal->transcript().find(prompt) != std::string::npos;
  })) << terminal->transcript();
  // The keys typed before the prompt's short pause is over are discarded: type until one ends
  // it, and only while the program has the terminal in its own modes.
  for (int round = 0; round < 200 && !terminal->waitForExit(50ms); ++round) {
    if ((terminal->settingsNow().c_lflag & ECHO) == 0) terminal->type("k");
  }
  EXPECT_TRUE(endsWith(*terminal, exitedWith(0)));
  // A key typed just as the program gave the terminal back is echoed by the terminal itself.
  std::string transcript = terminal->transcript();
  while (transcript.ends_with('k')) transcript.pop_back();
  EXPECT_EQ(transcript,
            reference::expectedTranscript("") + "*Break*\r\n" + std::string(prompt) + "\r\n");
  EXPECT_EQ(joined(e2e::termiosDifferences(terminal->settingsAtStart(), terminal->settingsNow())),
            "");
}

INSTANTIATE_TEST_SUITE_P(Types, LineTerminal,
                         ::testing::Values(LineTerminalCase{"Dumb", false},
                                           LineTerminalCase{"KnownEntryWithoutCursorAddressing",
                                                            true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::fault
