// The desktop entry's launcher: the window a desktop opens for the quiz closes when the
// launcher ends, so after the program's end it keeps the last screen until one key is pressed
// (a single key, not a line), and ends with the program's own status.

#include "E2eTest.h"

namespace veldran::e2e {
namespace {

using ::testing::IsEmpty;

constexpr ColorMode mode = ColorMode::TrueColor;
constexpr std::string_view closePrompt = "Press any key to close this window.";
// Long enough for a launcher that does not wait to have ended, on a busy machine.
constexpr std::chrono::milliseconds stillRunning{500};

LaunchOptions launcherLaunch(std::vector<std::string> programArguments = {}) {
  LaunchOptions options = quizLaunch(mode);
  options.executable = VELDRAN_LAUNCHER;
  options.arguments = {quizExecutable()};
  options.arguments.insert(options.arguments.end(), programArguments.begin(),
                           programArguments.end());
  return options;
}

// The row that shows the launcher's prompt, 0 while none does.
int promptRow(const TerminalSession& session) {
  for (int row = 1; row <= gridRows; ++row) {
    if (session.rowText(row).starts_with(closePrompt)) return row;
  }
  return 0;
}

::testing::AssertionResult waitsForAKey(TerminalSession& session) {
  if (!session.waitUntil([&] { return promptRow(session) != 0; })) {
    return ::testing::AssertionFailure() << "no prompt to close the window:\n"
                                         << session.screenDump();
  }
  if (session.waitForExit(stillRunning)) {
    return ::testing::AssertionFailure() << "the launcher ended without a key";
  }
  return ::testing::AssertionSuccess();
}

TEST(DesktopLauncher, KeepsTheFarewellOnTheScreenUntilOneKeyIsPressed) {
  TerminalSession session(launcherLaunch());
  ASSERT_TRUE(answerQuestions(session, "cbcabcabaccab"));
  ASSERT_TRUE(session.waitForText(1, 63, "Score page !!!!!!!"));
  session.type(" ");
  ASSERT_TRUE(waitForScreen(session, farewellScreen(), mode));
  std::vector<std::string> farewellRows;
  for (int row = 1; row <= gridRows; ++row) farewellRows.push_back(session.rowText(row));
  ASSERT_TRUE(waitsForAKey(session));

  // The prompt stands on the row below the farewell's last line; the rest stays as the quiz
  // left it.
  const int prompt = promptRow(session);
  EXPECT_TRUE(session.rowText(prompt - 1).starts_with(thanks)) << session.screenDump();
  for (int row = 1; row <= gridRows; ++row) {
    if (row == prompt) continue;
    EXPECT_EQ(session.rowText(row), farewellRows[row - 1]) << "row " << row;
  }

  session.type("x");  // one key, no Enter
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
  EXPECT_THAT(termiosDifferences(session.settingsAtStart(), session.settingsNow()), IsEmpty());
}

// Keys typed before the prompt was there to be read do not close the window unseen. The
// program here reads no keys, so all of them wait for the launcher.
TEST(DesktopLauncher, KeysTypedBeforeThePromptDoNotCloseTheWindow) {
  TerminalSession session(launcherLaunch({"--version"}));
  session.type("xyz\r");
  ASSERT_TRUE(waitsForAKey(session));
  session.type("q");
  EXPECT_TRUE(endsWithStatus(session, exitedWith(0)));
}

// A program that fails keeps its message on the screen too, and its status is the launcher's.
TEST(DesktopLauncher, ShowsAFailureAndEndsWithTheProgramsStatus) {
  TerminalSession session(launcherLaunch({"--bogus"}));
  ASSERT_TRUE(waitsForAKey(session));
  session.type("\r");
  EXPECT_TRUE(endsWithStatus(session, exitedWith(2)));
  EXPECT_NE(session.standardError().find("veldran: unrecognized option '--bogus'"),
            std::string::npos)
      << session.standardError();
}

}  // namespace
}  // namespace veldran::e2e
