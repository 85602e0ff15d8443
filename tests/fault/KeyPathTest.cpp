// The terminal's bytes on their way to keys, against a terminal of the test's own: one that
// answers the keyboard protocol's question but sends plain keys, cuts a reply short, splits one
// over a slow link, answers late, or reports the release of the key that ended the program.
// Whatever it does, nothing is held without a deadline, no reply byte is a key, and nothing of
// the program's keyboard mode or of its replies is left for the shell after it.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

using Clock = std::chrono::steady_clock;

bool showsScorePage(const FaultTerminal& terminal) {
  return terminal.rowText(1).find("Score page") != std::string::npos;
}

bool showsClosingPrompt(const FaultTerminal& terminal) {
  for (int row = 1; row <= 25; ++row) {
    if (terminal.rowText(row).starts_with("Hit any key to return to system")) return true;
  }
  return false;
}

// Takes in the program's output for a while: the time a schedule gives the program.
void letTimePass(FaultTerminal& terminal, std::chrono::milliseconds time) {
  const Clock::time_point until = Clock::now() + time;
  terminal.waitUntil([&] { return Clock::now() >= until; });
}

// The program waits for a key with nothing held back, or has ended.
bool waitsForAKeyOrEnded(FaultTerminal& terminal) {
  return terminal.waitUntil([&] {
    return pty::waitsWithoutDeadline(terminal.programPid()) || hasEnded(terminal.programPid());
  });
}

// --- A lone Escape byte with the keyboard protocol on: an Escape typed before the terminal
// applied the mode, or a terminal that answers the question and goes on sending plain keys.
TEST(KeyPath, ALoneEscapeIsTheEscapeKeyWithTheKeyboardProtocolToo) {
  FaultLaunch launch = faultLaunch();
  launch.environment = {{"TERM", "xterm"}};
  launch.replies.keyboardProtocol = true;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks));
  ASSERT_TRUE(terminal.waitUntil([&] { return showsScorePage(terminal); }));
  ASSERT_EQ(terminal.keyboardProtocolDepth(), 1);
  terminal.type("\x1b");
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

// --- A report of the colours cut short, the answers typed straight after it: the string ends
// at the first byte no report holds, and that byte is the answer.
class CutShortReport : public ::testing::TestWithParam<bool> {};

TEST_P(CutShortReport, EndsAtTheFirstByteNoReplyHolds) {
  FaultLaunch launch = faultLaunch();
  launch.environment = {{"TERM", "xterm-256color"}};
  launch.replies.keyboardProtocol = GetParam();
  launch.replies.deviceAttributes = false;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }));
  terminal.type("\x1bP1$r0;48:2::1:2" + std::string(fullMarks.substr(0, 1)));
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks.substr(1), 2));
  endTheScorePage(terminal);
}

INSTANTIATE_TEST_SUITE_P(KeyboardModes, CutShortReport, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "KeyboardProtocol" : "PlainKeys");
});

// --- The device attributes' reply split by a slow link, its start and its end further apart
// than the escape delay: while the reply is owed, its start waits for the rest, and its final
// byte answers no question.
TEST(KeyPath, AReplySplitBySlowLinkIsNoKey) {
  FaultLaunch launch = faultLaunch();
  launch.environment.push_back({"ESCDELAY", "25"});
  launch.replies.deviceAttributes = false;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }));
  terminal.type("\x1b[?");
  letTimePass(terminal, 150ms);
  terminal.type("62;22c");
  ASSERT_TRUE(answerOnScreen(terminal, fullMarks));
  endTheScorePage(terminal);
}

// --- The key that ends the program, released just before the terminal takes in the program's
// last mode change, or over a link of its own: its release report reaches no shell, and the
// keys typed after the program has ended do.
enum class LastKey : bool { ScorePage, ClosingPrompt };

struct ReleaseCase {
  const char* name;
  LastKey lastKey;
  // How long after the program popped its mode the terminal's release report reaches it: 0
  // for a terminal on the same machine, a link's time for a remote one.
  std::chrono::milliseconds link;
};

class LastKeyRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(LastKeyRelease, NeverReachesTheShell) {
  const ReleaseCase& c = GetParam();
  FaultLaunch launch = faultLaunch();
  launch.replies.keyboardProtocol = true;
  launch.shellAfterwards = true;
  FaultTerminal terminal(launch);
  if (c.lastKey == LastKey::ScorePage) {
    ASSERT_TRUE(answerOnScreen(terminal, fullMarks));
    ASSERT_TRUE(terminal.waitUntil([&] { return showsScorePage(terminal); }));
  } else {
    ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }));
    terminal.type("\x1c");  // Ctrl+\: the break key
    ASSERT_TRUE(terminal.waitUntil([&] { return showsClosingPrompt(terminal); }));
    ASSERT_TRUE(waitsForAKeyOrEnded(terminal));
  }
  ASSERT_EQ(terminal.keyboardProtocolDepth(), 1);
  // kitty at its defaults reports the release while the mode it was pressed in is in force.
  const std::size_t pressedAt = terminal.transcript().size();
  bool released = false;
  terminal.beforeTakingIn = [&](std::string_view) {
    if (released || terminal.transcript().find("\x1b[<u", pressedAt) == std::string::npos) return;
    released = true;
    if (c.link > 0ms) std::this_thread::sleep_for(c.link);
    terminal.type("\x1b[120;1:3u");
  };
  terminal.type("\x1b[120u");  // x pressed
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_TRUE(released) << "the program never popped its keyboard mode";
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
  terminal.type("ls\r");
  EXPECT_EQ(terminal.leftForTheShell(), "ls\n");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LastKeyRelease,
    ::testing::Values(ReleaseCase{"ScorePageKeyTapped", LastKey::ScorePage, 0ms},
                      ReleaseCase{"ScorePageKeyOverALink", LastKey::ScorePage, 50ms},
                      ReleaseCase{"ClosingPromptKeyTapped", LastKey::ClosingPrompt, 0ms},
                      ReleaseCase{"ClosingPromptKeyOverALink", LastKey::ClosingPrompt, 50ms}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A link slower than the program's start: the replies come 300 ms after the questions, and
// the program ends or stops before that. It waits for them, and they reach no shell.
enum class Ending : std::uint8_t { BreakAndPromptKey, TypedAnswers, Terminate, HangUp, Stop };

struct LateCase {
  const char* name;
  Ending ending;
};

class LateReplies : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateReplies, AreAwaitedAndReachNoShell) {
  const LateCase& c = GetParam();
  FaultLaunch launch = faultLaunch();
  launch.environment = {{"TERM", "xterm-256color"}};
  launch.replies.deviceAttributes = false;
  launch.shellAfterwards = true;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.questionsAsked(); }));
  const Clock::time_point asked = Clock::now();
  switch (c.ending) {
    case Ending::BreakAndPromptKey:
      terminal.type("\x1c");
      ASSERT_TRUE(terminal.waitUntil([&] { return showsClosingPrompt(terminal); }));
      ASSERT_TRUE(waitsForAKeyOrEnded(terminal));
      terminal.type(anyKey);
      break;
    case Ending::TypedAnswers:
      terminal.type(std::string(fullMarks) + std::string(anyKey));
      break;
    case Ending::Terminate:
      terminal.sendSignal(SIGTERM);
      break;
    case Ending::HangUp:
      terminal.sendSignal(SIGHUP);
      break;
    case Ending::Stop:
      terminal.sendSignal(SIGTSTP);
      break;
  }
  terminal.waitUntil([&] { return Clock::now() >= asked + 300ms; });
  terminal.type("\x1b[?0u\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?62;22c");
  switch (c.ending) {
    case Ending::Terminate:
      EXPECT_TRUE(endsWith(terminal, killedBy(SIGTERM)));
      break;
    case Ending::HangUp:
      EXPECT_TRUE(endsWith(terminal, killedBy(SIGHUP)));
      break;
    case Ending::Stop:
      ASSERT_TRUE(terminal.waitUntil([&] { return isStopped(terminal.programPid()); }));
      break;
    default:
      EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  }
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
  EXPECT_EQ(terminal.leftForTheShell(), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, LateReplies,
                         ::testing::Values(LateCase{"BreakAndPromptKey", Ending::BreakAndPromptKey},
                                           LateCase{"TypedAnswers", Ending::TypedAnswers},
                                           LateCase{"Terminate", Ending::Terminate},
                                           LateCase{"HangUp", Ending::HangUp},
                                           LateCase{"Stop", Ending::Stop}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Keys typed before the closing prompt's discard do not answer it, a sequence's start still
// held then included, with its rest when that comes after the discard.
struct DiscardCase {
  const char* name;
  std::string_view beforeTheDiscard;
  std::string_view afterIt;  // its rest, typed once the discard is over
};

class ClosingPromptDiscard : public ::testing::TestWithParam<DiscardCase> {};

TEST_P(ClosingPromptDiscard, TakesTheHeldStartOfASequence) {
  const DiscardCase& c = GetParam();
  FaultLaunch launch = faultLaunch();
  // Longer than the prompt's pause, so that what is typed in the pause is still held after it.
  launch.environment.push_back({"ESCDELAY", "1000"});
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }));
  terminal.type("\x1c");
  ASSERT_TRUE(terminal.waitUntil([&] { return showsClosingPrompt(terminal); }));
  terminal.type(c.beforeTheDiscard);
  if (!c.afterIt.empty()) {
    letTimePass(terminal, 300ms);  // the pause is over, the escape delay not
    terminal.type(c.afterIt);
  }
  ASSERT_TRUE(waitsForAKeyOrEnded(terminal));
  ASSERT_FALSE(hasEnded(terminal.programPid())) << "a key typed before the discard answered";
  terminal.type(anyKey);
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, ClosingPromptDiscard,
                         ::testing::Values(DiscardCase{"Escape", "\x1b", ""},
                                           DiscardCase{"AnArrowSplitByTheDiscard", "\x1b[", "A"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::fault
