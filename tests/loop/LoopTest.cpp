// The console's one event loop with fake host events: keys typed while a screen is drawn come
// in once a frame, the step check asks the host nothing, a break during a read of redirected
// input acts at once, and an ending the host asks for goes in order.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/Console.h"
#include "support/FakeDevices.h"

namespace veldran {
namespace {

using namespace std::chrono_literals;
using console::EventWait;
using console::KeyEvent;
using console::PcKey;
using testing::FakeMachine;

constexpr KeyEvent ctrlBreak{PcKey::Break, false, true, false, std::nullopt};

// Draws, one step a line and one poll a step, a millisecond passing with each line, until the
// polls have given count keys; never waits. Gives up after ten seconds of the fake's time, so
// that a console that never looks fails instead of hanging.
std::string drawAndPoll(FakeMachine& machine, std::size_t count) {
  std::string polled;
  for (int step = 1; polled.size() < count && step <= 10'000; ++step) {
    machine.console.beginStep(static_cast<console::StepNumber>(step % 1000));
    machine.console.writeLine("Drawing a long screen without a wait");
    machine.events.advance(1ms);
    polled += machine.console.KeyPoll().view();
  }
  return polled;
}

TEST(EventLoop, KeysTypedDuringDrawingAreTakenAtAFrameInTheOrderTyped) {
  FakeMachine machine;
  bool typed = false;
  machine.events.onWait = [&](EventWait::Deadline, EventWait::Input) {
    if (typed) return;
    typed = true;
    for (const char key : std::string_view("cab")) {
      machine.events.type(KeyEvent::character(static_cast<std::uint8_t>(key)));
    }
  };
  std::string polled;
  machine.run([&] {
    polled = drawAndPoll(machine, 3);
    machine.console.endProgram();
  });
  EXPECT_EQ(polled, "cab");
  // Every look was a frame's, whose deadline had passed: the drawing never waited.
  EXPECT_GT(machine.events.lookedWaits, 0);
  EXPECT_EQ(machine.events.waits, machine.events.lookedWaits);
  // A frame shows the screen before it looks.
  EXPECT_GE(machine.display.presents, machine.events.lookedWaits);
}

// Drawing that goes on without a wait shows the screen and looks at the host's events 16 ms
// after its first change since the last showing, and not a millisecond before; the next frame
// counts from the first change after that showing.
TEST(EventLoop, DrawingShowsTheScreenAndLooksOnceSixteenMillisecondsHavePassed) {
  FakeMachine machine;
  struct Frame {
    int presents;
    int looks;
  };
  std::vector<Frame> afterEachLine;
  machine.run([&] {
    machine.console.beginStep(10);
    for (int millisecond = 0; millisecond <= 40; ++millisecond) {
      machine.console.writeText("x");
      afterEachLine.push_back({machine.display.presents, machine.events.lookedWaits});
      machine.events.advance(1ms);
    }
    machine.console.endProgram();
  });
  ASSERT_EQ(afterEachLine.size(), 41U);
  // The first change is at 0 ms: 15 ms later nothing yet, at 16 ms the frame.
  EXPECT_EQ(afterEachLine[15].presents, 0);
  EXPECT_EQ(afterEachLine[15].looks, 0);
  EXPECT_EQ(afterEachLine[16].presents, 1);
  EXPECT_EQ(afterEachLine[16].looks, 1);
  // The next frame's first change is at 17 ms, so it is due at 33 ms.
  EXPECT_EQ(afterEachLine[32].presents, 1);
  EXPECT_EQ(afterEachLine[33].presents, 2);
  EXPECT_EQ(afterEachLine[33].looks, 2);
  EXPECT_EQ(afterEachLine[40].looks, 2);
}

TEST(EventLoop, ABreakTypedDuringDrawingEndsTheProgramAtTheStepAfterTheFrame) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  machine.events.onWait = [&](EventWait::Deadline, EventWait::Input) {
    if (machine.events.waits == 1) machine.events.type(ctrlBreak);
  };
  std::string polled;
  machine.run([&] { polled = drawAndPoll(machine, 1); });
  EXPECT_EQ(machine.console.failureCode(), console::message::breakNotice);
  EXPECT_EQ(machine.events.waits, 1);
  EXPECT_TRUE(machine.output.bytes.ends_with("Drawing a long screen without a wait\r\n*Break*"));
}

TEST(EventLoop, StepChecksAndPollsWithNothingPendingNeverAskTheHost) {
  FakeMachine machine;
  int waits = 0;
  int presents = 0;
  machine.run([&] {
    machine.type(std::string(5000, 'k'));
    machine.console.awaitInput();  // the console takes the keys at its wait
    waits = machine.events.waits;
    presents = machine.display.presents;
    for (int step = 0; step < 5000; ++step) {
      machine.console.beginStep(static_cast<console::StepNumber>(step));
      EXPECT_EQ(machine.console.KeyPoll(), console::keyText('k'));
    }
    for (int step = 0; step < 5000; ++step) {
      machine.console.beginStep(static_cast<console::StepNumber>(step));
      EXPECT_TRUE(machine.console.KeyPoll().empty());
    }
    EXPECT_EQ(machine.events.waits, waits);
    EXPECT_EQ(machine.display.presents, presents);
    machine.console.endProgram();
  });
}

TEST(EventLoop, APollThatFindsNothingWaitsWithoutADeadlineAfterShowingTheScreen) {
  FakeMachine machine;
  int presentsAtWait = -1;
  machine.events.onWait = [&](EventWait::Deadline deadline, EventWait::Input input) {
    if (deadline && *deadline <= machine.events.now()) return;  // a frame's look
    EXPECT_FALSE(deadline.has_value());
    EXPECT_EQ(input, EventWait::Input::KeysOnly);
    presentsAtWait = machine.display.presents;
    machine.events.type(KeyEvent::character('b'));
  };
  console::KeyText key;
  machine.run([&] {
    machine.console.clearScreen();
    while ((key = machine.console.KeyPoll()).empty()) machine.console.awaitInput();
    machine.console.endProgram();
  });
  EXPECT_EQ(key, console::keyText('b'));
  EXPECT_EQ(machine.events.waits, 1);
  EXPECT_EQ(presentsAtWait, 1);
}

// Redirected input whose next byte has not arrived: the console waits for it through the host,
// and a break that arrives meanwhile ends the read at once; no further byte is read.
TEST(EventLoop, ABreakDuringARedirectedReadActsAtOnce) {
  FakeMachine machine;
  machine.system.inputIsConsole = false;
  machine.system.outputIsConsole = false;
  machine.input = testing::ScriptedInput("ab");
  machine.input.notYetBeforeEachByte = 3;
  machine.events.onWait = [&](EventWait::Deadline deadline, EventWait::Input input) {
    if (deadline && *deadline <= machine.events.now()) return;  // a frame's look
    EXPECT_FALSE(deadline.has_value());
    EXPECT_EQ(input, EventWait::Input::StandardInput);
    if (machine.events.inputWaits == 5) machine.events.type(ctrlBreak);
  };
  std::string seen;
  machine.run([&] {
    for (console::StepNumber step = 1;; ++step) {
      machine.console.beginStep(step);
      machine.console.writeText("?");
      seen += machine.console.KeyPoll().view();
    }
  });
  EXPECT_EQ(seen, "a");  // three waits for a, two for b, which the break cut short
  EXPECT_EQ(machine.events.inputWaits, 5);
  EXPECT_EQ(machine.console.failureCode(), console::message::breakNotice);
  EXPECT_EQ(machine.output.bytes, "??*Break*");
}

TEST(EventLoop, AnEndTheHostAsksForGivesTheDisplayBackFinishesThePrinterAndReportsNothing) {
  for (const bool consoleOutput : {true, false}) {
    SCOPED_TRACE(consoleOutput ? "on the console" : "with redirected output");
    FakeMachine machine;
    machine.system.outputIsConsole = consoleOutput;
    bool askToEnd = false;  // from the wait after the echo's key was taken
    machine.events.onWait = [&](EventWait::Deadline, EventWait::Input) {
      machine.events.endAsked = askToEnd;
    };
    const int status = machine.run([&] {
      machine.type(KeyEvent{PcKey::PrintScreen, false, true, false, console::QueuedKey{0, 114}});
      machine.console.awaitInput();  // the console takes the key at its wait
      machine.console.beginStep(10);
      machine.console.writeLine("printed");
      EXPECT_EQ(machine.console.KeyPoll(), console::KeyText::extended(114));
      askToEnd = true;
      machine.console.awaitInput();
      ADD_FAILURE() << "the wait did not end the program";
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(machine.display.givenBack);
    EXPECT_EQ(machine.printer.printed, "printed\r\n");
    EXPECT_EQ(machine.printer.jobsEnded, 1);
    EXPECT_EQ(machine.console.failureCode(), console::message::none);
    EXPECT_EQ(machine.output.bytes, consoleOutput ? "" : "printed\r\n");
  }
}

// The wait fails at a frame while drawing with the output redirected (lines collected since
// the last write are still unsent), at a poll that found nothing, and in the closing prompt's
// pause after a report, the last two with the printer echo on. Each time the console ends at
// that one wait: output written, the printer's job finished, the display given back, the
// host's line, status 1. (While the echo is on each piece goes out at once, so the frame's
// case runs without it.)
struct FailedWaitCase {
  const char* name;
  bool redirected;
  bool printing;
  std::function<void(FakeMachine&, int& linesDrawn)> reachAWait;
};

TEST(EventLoop, AWaitThatFailsEndsThroughTheOneEndingWithStatusOne) {
  const FailedWaitCase cases[] = {
      {"at a frame while drawing", true, false,
       [](FakeMachine& machine, int& linesDrawn) {
         for (;; ++linesDrawn) {
           machine.console.writeLine("collected");
           machine.events.advance(1ms);
         }
       }},
      {"at a poll that found nothing", false, true,
       [](FakeMachine& machine, int& /*linesDrawn*/) {
         while (!machine.console.KeyPoll().empty()) {
         }
         machine.console.awaitInput();
       }},
      {"in the closing prompt", false, true,
       [](FakeMachine& machine, int& /*linesDrawn*/) {
         machine.console.raiseFatal(console::message::deviceFault);
       }},
  };
  for (const FailedWaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    machine.system.outputIsConsole = !c.redirected;
    // The waits before the one that fails: the one that takes the echo's key.
    int waitsBefore = 0;
    machine.events.onWait = [&](EventWait::Deadline, EventWait::Input) {
      if (machine.events.waits > waitsBefore)
        machine.events.failWait = {"waiting for input", EINVAL};
    };
    int linesDrawn = 0;
    const int status = machine.run([&] {
      if (c.printing) {
        machine.type(KeyEvent{PcKey::PrintScreen, false, true, false, console::QueuedKey{0, 114}});
        waitsBefore = 1;
        machine.console.awaitInput();  // the console takes the key at its wait
        EXPECT_EQ(machine.console.KeyPoll(), console::KeyText::extended(114));
      }
      machine.console.beginStep(10);
      machine.console.writeLine("printed");
      c.reachAWait(machine, linesDrawn);
      ADD_FAILURE() << "the failed wait did not end the program";
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(machine.events.waits, waitsBefore + 1) << "a wait after the failed one";
    EXPECT_TRUE(machine.display.givenBack);
    EXPECT_EQ(machine.printer.jobsEnded, c.printing ? 1 : 0);
    if (c.printing) {
      EXPECT_TRUE(machine.printer.printed.starts_with("printed\r\n"));
    }
    const std::vector<std::pair<std::string, int>> line{{"waiting for input", EINVAL}};
    EXPECT_EQ(machine.system.systemFailures, line);
    if (c.redirected) {
      // The line being drawn when the frame looked, and every one before it.
      const std::string& bytes = machine.output.bytes;
      EXPECT_TRUE(bytes.starts_with("printed\r\n"));
      EXPECT_TRUE(bytes.ends_with("collected\r\n"));
      std::size_t collected = 0;
      for (std::size_t at = bytes.find("collected\r\n"); at != std::string::npos;
           at = bytes.find("collected\r\n", at + 1)) {
        ++collected;
      }
      EXPECT_EQ(collected, static_cast<std::size_t>(linesDrawn) + 1);
    }
  }
}

TEST(EventLoop, AKeyboardThatGoesDuringAPauseEndsThePause) {
  FakeMachine machine;
  machine.run([&] {
    machine.type(KeyEvent{PcKey::NumLock, false, true, false, std::nullopt});
    machine.console.awaitInput();  // the console takes the key at its wait
    machine.console.beginStep(10);
    EXPECT_FALSE(machine.notices.inPause());
    machine.console.endProgram();
  });
  // The wait that took the key, then the pause's: nobody typed, and the fake counts its
  // keyboard as gone after its idle limit.
  EXPECT_EQ(machine.events.waits, 1 + testing::FakeEvents::idleLimit);
}

}  // namespace
}  // namespace veldran
