// The terminal layer's threads together, as the program runs them: the quiz draws on a
// pseudo-terminal on the main thread, the key watcher reads the terminal's keys on its own
// thread, and the signal watcher takes resizes and continues from a third, while a fourth
// thread plays the terminal (answers the start-up queries, types the answers ahead) and a
// fifth resizes it and sends the signals. The quiz must take every answer in order, and the
// terminal must be given back as it was found.

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/Signals.h"
#include "platform/linux/Terminal.h"
#include "quiz/QuizDriver.h"
#include "support/FakeDevices.h"
#include "support/Pty.h"
#include "support/ScorePage.h"

namespace veldran {
namespace {

using namespace std::chrono_literals;

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// Keys typed between the answers: plain characters only, so that no escape sequence can be
// broken up by the escape timeout into keys of its own.
std::string typedAhead(std::string_view answers) {
  std::string keys;
  for (const char answer : answers) {
    keys += "xyz 0 9.,-\t";
    keys += answer;
  }
  return keys;
}

// With stops, a sixth thread gives the terminal back and takes it again, over and over, as
// the signal watcher does around a stop (the stop itself is left out: it would stop the test).
class TerminalThreads : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalThreads, TheQuizRunsOnAPseudoTerminalThroughResizesAndContinues) {
  const bool withStops = GetParam();
  // As main does: every thread started from here on has the request signals blocked, so
  // they reach the signal watcher alone.
  platform::blockRequestSignals();
  const pty::PseudoTerminal pty = pty::openPseudoTerminal(25, 80);
  ASSERT_GE(pty.slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);

  auto terminal = std::make_unique<platform::Terminal>(
      pty.slave, platform::TerminalCapabilities{platform::ColorMode::Ansi16, false});
  testing::FakeSystem system;
  testing::ScriptedInput input;
  testing::CapturingOutput output;
  testing::FakePrinter printer;
  testing::ScoreWatch display(*terminal);
  console::Console console({system, display, *terminal, input, output, printer});

  std::atomic<int> resizes{0};
  std::atomic<int> resumes{0};
  platform::SignalWatcher signals({
      .interrupt = [] {},
      .resized =
          [&] {
            terminal->resized();
            console.keyWatcher().wake();
            ++resizes;
          },
      .suspend = [] {},
      .resume =
          [&] {
            terminal->resume();
            console.keyWatcher().wake();
            ++resumes;
          },
      .terminate = [] {},
  });

  // The terminal's side: everything the program writes, the replies to its queries, and
  // the typing.
  const std::string answers = "cbcabcabaccab";
  std::atomic<bool> ended{false};
  // Giving the terminal back flushes the keys not yet read, so the typing waits for the
  // stops to be over.
  std::atomic<bool> stopsOver{!withStops};
  std::atomic<int> stops{0};
  std::thread stopper([&] {
    if (!withStops) return;
    while (stops.load() < 100 && !ended.load()) {
      terminal->suspend();
      std::this_thread::sleep_for(100us);
      terminal->resume();
      console.keyWatcher().wake();
      ++stops;
      std::this_thread::sleep_for(100us);
    }
    stopsOver = true;
  });
  std::string transcript;
  std::thread terminalSide([&] {
    const std::string keys = typedAhead(answers);
    std::size_t typed = 0;
    bool answered = false;
    while (!ended.load()) {
      pollfd pfd{pty.master, POLLIN, 0};
      if (poll(&pfd, 1, 1) > 0) {
        char buffer[4096];
        const ssize_t count = read(pty.master, buffer, sizeof buffer);
        if (count > 0) transcript.append(buffer, static_cast<std::size_t>(count));
      }
      if (!answered && transcript.find("\x1b[c") != std::string::npos) {
        answered = true;
        pty::writeAll(pty.master, "\x1b[3;1R\x1b[?62;22c");
      }
      // The keys come a few at a time once the first question has been resized a while.
      if (answered && resizes.load() >= 200 && stopsOver.load() && typed < keys.size()) {
        const std::size_t length = std::min<std::size_t>(3, keys.size() - typed);
        pty::writeAll(pty.master, std::string_view(keys).substr(typed, length));
        typed += length;
      }
      // The key that ends the score page's wait, once the page is shown, so that it is.
      if (typed == keys.size() && transcript.find("Score page") != std::string::npos) {
        pty::writeAll(pty.master, "\r");
        ++typed;
      }
    }
    // What the program wrote last.
    for (;;) {
      pollfd pfd{pty.master, POLLIN, 0};
      if (poll(&pfd, 1, 50) <= 0) break;
      char buffer[4096];
      const ssize_t count = read(pty.master, buffer, sizeof buffer);
      if (count <= 0) break;
      transcript.append(buffer, static_cast<std::size_t>(count));
    }
  });
  std::thread signaller([&] {
    for (int i = 0; !ended.load(); ++i) {
      winsize size{};
      size.ws_row = static_cast<unsigned short>(20 + i % 15);
      size.ws_col = static_cast<unsigned short>(70 + i % 40);
      ioctl(pty.master, TIOCSWINSZ, &size);
      kill(getpid(), i % 50 == 49 && !withStops ? SIGCONT : SIGWINCH);
      std::this_thread::sleep_for(100us);
    }
  });

  int status = -1;
  try {
    console.startProgram(quiz::moduleName, [&] { quiz::QuizDriver(console).run(); });
  } catch (const testing::ProgramExit& exit) {
    status = exit.status;
  }
  ended = true;
  stopper.join();
  signaller.join();
  signals.stop();
  terminalSide.join();
  terminal.reset();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(display.scoreRowShown, testing::scoreRow(13.0F));
  EXPECT_EQ(testing::rowText(console.screen(), 5).substr(0, 30), "Thanx for using this software!");
  EXPECT_GE(resizes.load(), 200);
  if (withStops) {
    EXPECT_EQ(stops.load(), 100);
  } else {
    EXPECT_GT(resumes.load(), 0);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(pty.master, &after), 0);
  EXPECT_TRUE(sameSettings(before, after)) << "the terminal's settings were not given back";
  // The last thing the program sent: the colours reset, autowrap on, the cursor shown.
  const std::size_t restored = transcript.rfind("\x1b[0m");
  ASSERT_NE(restored, std::string::npos);
  EXPECT_EQ(transcript.substr(restored), "\x1b[0m\x1b[?7h\x1b[?25h");
  close(pty.master);
}

INSTANTIATE_TEST_SUITE_P(Stops, TerminalThreads, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithStops" : "NoStops"; });

}  // namespace
}  // namespace veldran
