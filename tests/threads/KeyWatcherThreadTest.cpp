// The key watcher on its own thread, as in the running program: keys typed while the quiz
// draws or waits arrive in order, none lost or doubled, and a waiting loop wakes for them.

#include <gtest/gtest.h>

#include <thread>

#include "quiz/QuizDriver.h"
#include "support/FakeDevices.h"
#include "support/ScorePage.h"

namespace veldran {
namespace {

using console::KeyEvent;
using testing::ThreadedMachine;

TEST(KeyWatcherThread, TypedAheadKeysAnswerTheQuestionsInOrder) {
  ThreadedMachine machine;
  // Answers worth 1 each, typed in bursts from another thread while the quiz runs, with
  // keys that answer nothing in between.
  const std::string answers = "cbcabcaxbaccaXb";
  std::thread typist([&] {
    for (std::size_t i = 0; i < answers.size(); ++i) {
      // Up between the answers; after the last one it would end the score page's wait.
      if (i > 0) machine.keyboard.type(KeyEvent::extended(72));
      machine.keyboard.type(KeyEvent::character(static_cast<std::uint8_t>(answers[i])));
    }
  });
  std::string scoreRowShown;
  machine.display.onPresent = [&](const console::TextScreen& screen) {
    if (const auto row = testing::scoreRowShown(screen)) {
      scoreRowShown = *row;
      machine.keyboard.type(KeyEvent::character(13));  // ends the score page's wait
    }
  };
  try {
    machine.console.startProgram(quiz::moduleName,
                                 [&] { quiz::QuizDriver(machine.console).run(); });
  } catch (const testing::ProgramExit&) {
  }
  typist.join();
  EXPECT_EQ(scoreRowShown, testing::scoreRow(13.0F));  // every answer taken once, in order
  EXPECT_EQ(testing::rowText(machine.console.screen(), 5).substr(0, 30),
            "Thanx for using this software!");
}

TEST(KeyWatcherThread, ABreakFromAnotherThreadEndsAWaitAtOnce) {
  ThreadedMachine machine;
  machine.system.outputIsConsole = false;
  std::thread breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    machine.keyboard.type({console::PcKey::Break, false, true, false, std::nullopt});
  });
  try {
    machine.console.startProgram(quiz::moduleName,
                                 [&] { quiz::QuizDriver(machine.console).run(); });
  } catch (const testing::ProgramExit&) {
  }
  breaker.join();
  EXPECT_EQ(machine.console.failureCode(), console::message::breakNotice);
  EXPECT_TRUE(machine.output.bytes.ends_with("Choose a, b or c:\r\n*Break*"));
}

}  // namespace
}  // namespace veldran
