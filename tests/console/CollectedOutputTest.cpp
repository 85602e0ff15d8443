// Redirected output is collected and written with one gathered write at each wait, each read
// of redirected input, each report and the ending; while the printer echo is on, each piece
// goes out before its copy reaches the printer. A failed write is reported at the operation
// of the piece it failed on, and nothing collected after that piece is sent.

#include <gtest/gtest.h>

#include <string>

#include "console/Console.h"
#include "support/FakeDevices.h"

namespace veldran::console {
namespace {

using testing::FakeMachine;

constexpr KeyEvent ctrlPrintScreen{PcKey::PrintScreen, false, true, false, QueuedKey{0, 114}};

// Three steps of lines, then a poll of redirected input.
void writeThreeStepsAndPoll(Console& console) {
  console.beginStep(10);
  console.writeLine("first");
  console.beginStep(20);
  console.writeLine("second");
  console.beginStep(30);
  console.writeText("third");
  console.beginStep(40);
  console.KeyPoll();
}

TEST(CollectedOutput, GoesOutInOneWriteBeforeInputIsReadAndAtTheEnding) {
  FakeMachine machine;
  machine.system.inputIsConsole = false;
  machine.system.outputIsConsole = false;
  machine.input = testing::ScriptedInput("x");
  int writesAtPoll = -1;
  const int status = machine.run([&] {
    writeThreeStepsAndPoll(machine.console);
    writesAtPoll = machine.output.writes;
    machine.console.writeLine(" and the rest");
    machine.console.endProgram();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(writesAtPoll, 1);
  EXPECT_EQ(machine.output.writes, 2);
  EXPECT_EQ(machine.output.bytes, "first\r\nsecond\r\nthird and the rest\r\n");
}

TEST(CollectedOutput, GoesOutBeforeEveryWaitForRedirectedInput) {
  FakeMachine machine;
  machine.system.inputIsConsole = false;
  machine.system.outputIsConsole = false;
  machine.input = testing::ScriptedInput("ab");
  machine.input.notYetBeforeEachByte = 2;
  std::vector<std::string> seenAtWaits;
  machine.events.onWait = [&](EventWait::Deadline, EventWait::Input) {
    seenAtWaits.push_back(machine.output.bytes);
  };
  machine.run([&] {
    for (StepNumber step = 1;; ++step) {
      machine.console.beginStep(step);
      machine.console.writeLine("Choose a, b or c:");
      machine.console.KeyPoll();
    }
  });
  ASSERT_EQ(seenAtWaits.size(), 4U);
  EXPECT_EQ(seenAtWaits[0], "Choose a, b or c:\r\n");
  EXPECT_EQ(seenAtWaits[3], "Choose a, b or c:\r\nChoose a, b or c:\r\n");
  EXPECT_EQ(machine.output.bytes,
            "Choose a, b or c:\r\nChoose a, b or c:\r\nChoose a, b or c:\r\n");
}

// The report names the step of the piece whose write failed, wherever the collected output
// was written; what was collected after it never goes out.
TEST(CollectedOutput, AFailedWriteNamesThePieceItFailedOnAndSendsNothingAfterIt) {
  struct Case {
    const char* failingText;
    std::string written;
    StepNumber step;
  };
  const Case cases[] = {
      {"first", "", 10},
      {"second", "first\r\n", 20},
      {"third", "first\r\nsecond\r\n", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingText);
    FakeMachine machine;
    machine.system.inputIsConsole = false;
    machine.system.outputIsConsole = false;
    machine.input = testing::ScriptedInput("x");
    machine.output.failWith = message::deviceFault;
    machine.output.failOnText = c.failingText;
    machine.run([&] {
      writeThreeStepsAndPoll(machine.console);
      ADD_FAILURE() << "the failed write was not reported";
    });
    EXPECT_EQ(machine.console.failureCode(), message::deviceFault);
    EXPECT_EQ(testing::reportedStep(machine.output.offered), c.step);
    EXPECT_EQ(machine.output.bytes, c.written);
  }
}

TEST(CollectedOutput, WithThePrinterEchoOnEachPieceGoesOutBeforeThePrinterGetsIt) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  std::vector<std::string> printedAtWrite;
  machine.output.onWrite = [&](std::string_view) {
    printedAtWrite.push_back(machine.printer.printed);
  };
  machine.run([&] {
    machine.console.writeLine("before");
    machine.type(ctrlPrintScreen);
    machine.console.awaitInput();  // the console takes the keys at its wait
    machine.console.beginStep(10);
    machine.console.writeText("one");
    machine.console.writeLine("two");
    machine.console.endProgram();
  });
  EXPECT_EQ(machine.output.bytes, "before\r\nonetwo\r\n");
  EXPECT_EQ(machine.printer.printed, "onetwo\r\n");
  // The lines before the echo in one write when it was switched on, then one write per piece,
  // each before its copy.
  EXPECT_EQ(printedAtWrite, (std::vector<std::string>{"", "", "", "one", "onetwo"}));
}

TEST(CollectedOutput, APieceThatFailsWithTheEchoOnNeverReachesThePrinter) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  machine.output.failWith = message::deviceFault;
  machine.output.failOnText = "two";
  machine.run([&] {
    machine.type(ctrlPrintScreen);
    machine.console.awaitInput();  // the console takes the keys at its wait
    machine.console.beginStep(10);
    machine.console.writeText("one");
    machine.console.writeText("two");
    ADD_FAILURE() << "the failed write was not reported";
  });
  EXPECT_EQ(machine.printer.printed, "one");
  EXPECT_EQ(machine.console.failureCode(), message::deviceFault);
}

}  // namespace
}  // namespace veldran::console
