// The key watcher on its own thread, as in the running program: keys typed while the quiz
// draws or waits arrive in order, none lost or doubled, and a waiting loop wakes for them.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "quiz/QuizDriver.h"
#include "support/FakeDevices.h"

namespace veldran {
namespace {

using console::KeyEvent;

// A keyboard that a test types on from its own thread.
class TypedKeyboard final : public console::KeySource {
 public:
  void type(const KeyEvent& key) {
    {
      const std::scoped_lock lock(mutex_);
      pending_.push_back(key);
    }
    changed_.notify_all();
  }
  bool waitForKeys(std::vector<KeyEvent>& events) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !pending_.empty(); });
    if (stopped_) return false;
    events.assign(pending_.begin(), pending_.end());
    pending_.clear();
    return true;
  }
  void stop() override {
    {
      const std::scoped_lock lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<KeyEvent> pending_;
  bool stopped_ = false;
};

struct ThreadedMachine {
  testing::FakeSystem system;
  testing::RecordingDisplay display;
  TypedKeyboard keyboard;
  testing::ScriptedInput input;
  testing::CapturingOutput output;
  testing::FakePrinter printer;
  console::Console console{{system, display, keyboard, input, output, printer}};
};

TEST(KeyWatcherThread, TypedAheadKeysAnswerTheQuestionsInOrder) {
  ThreadedMachine machine;
  // Answers worth 1 each, typed in bursts from another thread while the quiz runs, with
  // keys that answer nothing in between.
  const std::string answers = "cbcabcaxbaccaXb";
  std::thread typist([&] {
    for (const char key : answers) {
      machine.keyboard.type(KeyEvent::character(static_cast<std::uint8_t>(key)));
      machine.keyboard.type(KeyEvent::extended(72));
    }
    machine.keyboard.type(KeyEvent::character(13));  // ends the score page's wait
  });
  quiz::QuizDriver quiz(machine.console);
  try {
    machine.console.startProgram(quiz::moduleName, [&] { quiz.run(); });
  } catch (const testing::ProgramExit&) {
  }
  typist.join();
  EXPECT_EQ(quiz.score(), 13.0F);  // every answer taken once, in order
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
