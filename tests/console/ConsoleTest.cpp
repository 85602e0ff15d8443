#include "console/Console.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "console/PcKeyboard.h"
#include "support/FakeDevices.h"

namespace veldran::console {
namespace {

using testing::FakeMachine;
using testing::rowText;

constexpr KeyEvent ctrlBreak{PcKey::Break, false, true, false, std::nullopt};
constexpr KeyEvent ctrlNumLock{PcKey::NumLock, false, true, false, std::nullopt};
constexpr KeyEvent ctrlPrintScreen{PcKey::PrintScreen, false, true, false, QueuedKey{0, 114}};

TEST(RedirectedOutput, GetsEveryPieceAndLineEndAsBytes) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  Console& console = machine.console;
  const int status = machine.run([&] {
    console.setColors({7, 1, 1});
    console.clearScreen();
    console.writeLine("abc");
    console.writeLine("");
    console.writeText("Your score:");
    console.writeNumberLine(12.5F);
    console.writeText(std::string(75, 'a'));
    console.writeText("0123456789");  // does not fit behind the 75: a line end first
    console.writeText(std::string(100, 'b'));
    console.writeText("c");  // column 111 counts as full
    console.endProgram();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(machine.output.bytes, "abc\r\n\r\nYour score: 12.5 \r\n" + std::string(75, 'a') +
                                      "\r\n0123456789\r\n" + std::string(100, 'b') + "\r\nc");
  // The screen still took the colours and the clear.
  EXPECT_EQ(console.screen().cell(25, 80), (Cell{' ', 0x17}));
  EXPECT_EQ(rowText(console.screen(), 1), std::string(80, ' '));
}

TEST(WriteNumberLine, EndsTheLineFirstOnlyWhenThePieceDoesNotFit) {
  struct Case {
    float value;
    std::string_view piece;  // the number's text and the space after it
    std::size_t before;      // characters already on the row
    int numberRow;
  };
  for (const Case c : {
           Case{-12.5F, "-12.5 ", 0, 1},
           Case{-12.5F, "-12.5 ", 11, 1},
           Case{-12.5F, "-12.5 ", 74, 1},
           Case{-12.5F, "-12.5 ", 77, 2},
           // The widest number there is: thirteen characters and the space, fourteen columns.
           Case{-std::numeric_limits<float>::max(), "-3.402823E+38 ", 0, 1},
           Case{-std::numeric_limits<float>::max(), "-3.402823E+38 ", 66, 1},
           Case{-std::numeric_limits<float>::max(), "-3.402823E+38 ", 67, 2},
           Case{std::numeric_limits<float>::denorm_min(), " 1.401298E-45 ", 66, 1},
       }) {
    FakeMachine machine;
    Console& console = machine.console;
    machine.run([&] {
      console.clearScreen();
      console.writeText(std::string(c.before, '.'));
      console.writeNumberLine(c.value);
      console.endProgram();
    });
    const std::size_t column = c.numberRow == 1 ? c.before : 0;
    EXPECT_EQ(rowText(console.screen(), c.numberRow).substr(column, c.piece.size()), c.piece)
        << c.before;
    EXPECT_EQ(console.screen().cursor(), (Position{c.numberRow + 1, 1})) << c.before;
  }
}

TEST(SetColors, OutOfRangeIsAFatalIllegalFunctionCall) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  machine.system.inputIsConsole = false;
  Console& console = machine.console;
  const int status = machine.run([&] {
    console.beginStep(20);
    console.setColors({7, 1, 1});
    console.setColors({32, 1, 1});
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console.failureCode(), message::illegalFunctionCall);
  EXPECT_EQ(machine.output.bytes,
            "\r\nIllegal function call in line 20 of module VELDRAN  at address 1000:0142\r\n");
  EXPECT_EQ(console.screen().foreground(), 7);  // the settings stay as they were
}

TEST(KeyPoll, HandsOutAcceptedExtendedCodesAndDropsTheOthers) {
  FakeMachine machine;
  Console& console = machine.console;
  machine.run([&] {
    for (int code = 0; code < 256; ++code) {
      const bool accepted = isAcceptedExtendedCode(static_cast<std::uint8_t>(code));
      machine.type(KeyEvent::extended(static_cast<std::uint8_t>(code)));
      machine.console.awaitInput();  // the console takes the keys at its wait
      const KeyText text = console.KeyPoll();
      if (code == 0) {
        EXPECT_TRUE(text.empty());  // a break marker is skipped
      } else if (accepted) {
        EXPECT_EQ(text, KeyText::extended(static_cast<std::uint8_t>(code))) << code;
      } else {
        EXPECT_TRUE(text.empty()) << code;
      }
    }
    console.endProgram();
  });
}

TEST(KeyPoll, ADroppedKeyGivesNothingAndTheNextPollTakesTheKeyBehindIt) {
  FakeMachine machine;
  Console& console = machine.console;
  machine.run([&] {
    EXPECT_EQ(console.KeyPoll(), noKey);
    machine.type(KeyEvent{PcKey::Shift, false, false, false, std::nullopt});  // queues nothing
    machine.type(KeyEvent{PcKey::Ctrl, true, false, false, std::nullopt});
    machine.console.awaitInput();  // the console takes the keys at its wait
    EXPECT_EQ(console.KeyPoll(), noKey);
    machine.type(KeyEvent::extended(14, false, true));  // Alt+Backspace
    machine.type('b');
    machine.type(KeyEvent::extended(72));  // Up
    machine.type(KeyEvent::character(13));
    machine.console.awaitInput();  // the console takes the keys at its wait
    EXPECT_EQ(console.KeyPoll(), noKey);
    EXPECT_EQ(console.KeyPoll(), keyText('b'));
    EXPECT_EQ(console.KeyPoll(), KeyText::extended(72));
    EXPECT_EQ(console.KeyPoll(), KeyText::character(13));
    EXPECT_EQ(console.KeyPoll().size(), 0U);
    console.endProgram();
  });
}

TEST(KeyPoll, ReadsRedirectedInputByteByByteAndEndsTheProgramAtItsEnd) {
  FakeMachine machine;
  machine.system.inputIsConsole = false;
  machine.input = testing::ScriptedInput("a\r\n");
  Console& console = machine.console;
  std::string seen;
  const int status = machine.run([&] {
    console.clearScreen();
    for (;;) seen += console.KeyPoll().view();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "a\r\n");
  EXPECT_EQ(console.failureCode(), message::none);
  EXPECT_TRUE(machine.output.bytes.empty());
  EXPECT_TRUE(machine.display.givenBack);
}

TEST(KeyPoll, ARedirectedInputThatFailsIsAReportedDeviceFailure) {
  FakeMachine machine;
  machine.system.inputIsConsole = false;
  machine.system.outputIsConsole = false;
  machine.input.failAtEnd = message::deviceIoError;
  Console& console = machine.console;
  machine.run([&] {
    console.beginStep(150);
    console.KeyPoll();
  });
  EXPECT_EQ(machine.output.bytes.substr(0, 41), "\r\nDevice I/O error in line 150 of module ");
}

// Types z during the closing prompt's pause, which discards it, and q once the prompt waits
// for a key after it.
void typeAroundTheClosingPrompt(FakeMachine& machine, bool& promptWaited) {
  machine.events.onWait = [&machine, &promptWaited](EventWait::Deadline deadline,
                                                    EventWait::Input) {
    if (deadline && machine.events.timedWaits == 1) {
      machine.events.type(KeyEvent::character('z'));
    } else if (!deadline && machine.events.timedWaits > 0 && !promptWaited) {
      promptWaited = true;
      machine.events.type(KeyEvent::character('q'));
    }
  };
}

// A break at a question: "*Break*" at the start of the row below, then the closing prompt.
TEST(StepCheck, ABreakReportsAndEndsWithTheClosingPrompt) {
  FakeMachine machine;
  Console& console = machine.console;
  bool promptWaited = false;
  typeAroundTheClosingPrompt(machine, promptWaited);
  const int status = machine.run([&] {
    console.setColors({7, 1, 1});
    console.clearScreen();
    console.writeLine("Choose a, b or c:");
    machine.type('a');
    machine.type(ctrlBreak);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(150);
    ADD_FAILURE() << "the break did not end the program";
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(console.failureCode(), message::breakNotice);
  EXPECT_EQ(rowText(console.screen(), 2).substr(0, 8), "*Break* ");
  EXPECT_EQ(rowText(console.screen(), 3).substr(0, 32), "Hit any key to return to system ");
  EXPECT_EQ(console.screen().cell(2, 1).attribute, 0x17);  // reports keep the cell colours
  EXPECT_EQ(console.screen().cursor(), (Position{4, 1}));
  EXPECT_TRUE(promptWaited);
  EXPECT_TRUE(machine.display.givenBack);
  EXPECT_TRUE(machine.output.bytes.empty());
  EXPECT_EQ(machine.notices.told, std::vector<std::string>{"ended"});
}

// A console that can only write lines (a terminal without cursor addressing) gets the texts
// and the reports as a redirected output does, and, being the console, the closing prompt as
// a line of its own; the screen keeps nothing of them.
TEST(StepCheck, ABreakOnAConsoleOfLinesEndsWithTheClosingPromptAsALine) {
  FakeMachine machine;
  machine.display.cursorAddressing = false;
  Console& console = machine.console;
  bool promptWaited = false;
  typeAroundTheClosingPrompt(machine, promptWaited);
  const int status = machine.run([&] {
    console.setColors({7, 1, 1});
    console.clearScreen();
    console.writeLine("Choose a, b or c:");
    machine.type(ctrlBreak);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(150);
    ADD_FAILURE() << "the break did not end the program";
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(machine.output.bytes,
            "Choose a, b or c:\r\n*Break*\r\nHit any key to return to system\r\n");
  EXPECT_TRUE(promptWaited);
  EXPECT_EQ(rowText(console.screen(), 1), std::string(80, ' '));
  EXPECT_EQ(rowText(console.screen(), 2), std::string(80, ' '));
}

TEST(StepCheck, ABreakWithRedirectedOutputGoesIntoTheOutputWithoutAPrompt) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  Console& console = machine.console;
  machine.run([&] {
    console.writeLine("Choose a, b or c:");
    machine.type(ctrlBreak);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(150);
  });
  EXPECT_EQ(machine.output.bytes, "Choose a, b or c:\r\n*Break*");
  EXPECT_EQ(machine.events.timedWaits, 0);
}

TEST(StepCheck, APauseHoldsTheProgramUntilAKeyThatIsNotQueued) {
  FakeMachine machine;
  Console& console = machine.console;
  int waits = 0;
  // The screen is shown before each of the pause's waits.
  machine.display.onPresent = [&](const TextScreen&) {
    if (!machine.notices.inPause()) return;
    ++waits;
    if (waits == 1) {
      machine.type(KeyEvent{PcKey::Shift, false, false, false, std::nullopt});  // passes
      machine.type(ctrlBreak);  // while paused, a break only resumes
    }
    if (waits == 2) machine.type('x');  // resumes, and is not queued
  };
  machine.run([&] {
    machine.type(ctrlNumLock);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(100);
    EXPECT_FALSE(machine.notices.inPause());
    EXPECT_EQ(waits, 1);  // resumed by the break, which did not end the program
    machine.type(ctrlNumLock);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(110);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(console.KeyPoll(), noKey);  // x resumed the program and went no further
    console.endProgram();
  });
  EXPECT_EQ(console.failureCode(), message::none);
}

TEST(StepCheck, TakesRequestsInOrderOfPrecedence) {
  // A pause toggle and a break pending together: the pause is switched on, then the break
  // leaves it and ends the program.
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  Console& console = machine.console;
  machine.run([&] {
    machine.type(ctrlNumLock);  // not paused yet: both requests stand
    machine.type(ctrlBreak);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(10);
  });
  EXPECT_EQ(console.failureCode(), message::breakNotice);
  EXPECT_FALSE(machine.notices.inPause());
}

// The host hears of a pause before the console waits in it, and of its end before the step
// goes on or the break's ending begins, whatever ends it.
TEST(StepCheck, TellsTheHostWhenThePauseBeginsAndEnds) {
  struct Case {
    const char* name;
    std::function<void(FakeMachine&)> whilePaused;  // at the pause's first wait
    std::vector<std::string> told;
    MessageCode failure;
  };
  const Case cases[] = {
      {"a key resumes",
       [](FakeMachine& m) { m.events.type(KeyEvent::character('x')); },
       {"paused", "resumed", "ended"},
       message::none},
      {"a break only resumes",
       [](FakeMachine& m) { m.events.type(ctrlBreak); },
       {"paused", "resumed", "ended"},
       message::none},
      // Nothing is typed: after the fake's idle waits the keyboard is gone.
      {"the keyboard goes", [](FakeMachine&) {}, {"paused", "resumed", "ended"}, message::none},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    std::vector<std::string> toldAtFirstWait;
    machine.events.onWait = [&](EventWait::Deadline, EventWait::Input) {
      if (!machine.notices.inPause() || !toldAtFirstWait.empty()) return;
      toldAtFirstWait = machine.notices.told;
      c.whilePaused(machine);
    };
    std::vector<std::string> toldAfterStep;
    machine.run([&] {
      machine.type(ctrlNumLock);
      machine.console.awaitInput();  // the console takes the keys at its wait
      machine.console.beginStep(100);
      toldAfterStep = machine.notices.told;
      machine.console.endProgram();
    });
    EXPECT_EQ(toldAtFirstWait, std::vector<std::string>{"paused"}) << c.name;
    EXPECT_EQ(toldAfterStep, (std::vector<std::string>{"paused", "resumed"})) << c.name;
    EXPECT_EQ(machine.notices.told, c.told) << c.name;
    EXPECT_EQ(machine.console.failureCode(), c.failure) << c.name;
  }
}

// A pause and a break taken at the same step: the pause begins and ends before the ending.
TEST(StepCheck, APauseTakenWithABreakIsOverBeforeTheEnding) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  machine.run([&] {
    machine.type(ctrlNumLock);
    machine.type(ctrlBreak);
    machine.console.awaitInput();  // the console takes the keys at its wait
    machine.console.beginStep(10);
  });
  EXPECT_EQ(machine.notices.told, (std::vector<std::string>{"paused", "resumed", "ended"}));
}

TEST(StepCheck, NothingPendingReturnsAtOnce) {
  FakeMachine machine;
  Console& console = machine.console;
  machine.run([&] {
    machine.type("abc");
    machine.console.awaitInput();  // the console takes the keys at its wait
    const int presents = machine.display.presents;
    const int waits = machine.events.waits;
    console.beginStep(10);
    console.beginStep(20);
    EXPECT_EQ(machine.display.presents, presents);
    EXPECT_EQ(machine.events.waits, waits);
    EXPECT_EQ(console.KeyPoll(), keyText('a'));
    console.endProgram();
  });
}

TEST(PrinterEcho, CopiesEveryCharacterAndLineEndWhileOn) {
  FakeMachine machine;
  Console& console = machine.console;
  machine.run([&] {
    console.writeLine("before");
    machine.type(ctrlPrintScreen);
    machine.console.awaitInput();                          // the console takes the keys at its wait
    EXPECT_EQ(console.KeyPoll(), KeyText::extended(114));  // the key is queued as well
    console.beginStep(30);
    console.writeText("Your score:");
    console.writeNumberLine(3.0F);
    machine.type(ctrlPrintScreen);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(40);
    console.writeLine("after");
    console.endProgram();
  });
  EXPECT_EQ(machine.printer.printed, "Your score: 3 \r\n");
  EXPECT_EQ(machine.printer.jobs, 1);
  EXPECT_EQ(machine.printer.jobsEnded, 1);
}

TEST(PrinterEcho, APrinterNotReadyEndsTheProgramAtTheNextCharacter) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  machine.printer.failOnBegin = message::deviceTimeout;
  Console& console = machine.console;
  machine.run([&] {
    machine.type(ctrlPrintScreen);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(220);
    console.writeLine("");  // an empty line still sends its line end
    ADD_FAILURE() << "the printer failure was not reported";
  });
  EXPECT_EQ(console.failureCode(), message::deviceTimeout);
  EXPECT_EQ(machine.output.bytes,
            "\r\n\r\nDevice timeout in line 220 of module VELDRAN  at address 1000:0DC1\r\n");
}

TEST(PrinterEcho, AJobThatFailsWhenTheEchoIsSwitchedOffIsReportedThere) {
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  machine.printer.failOnEnd = message::outOfPaper;
  Console& console = machine.console;
  machine.run([&] {
    machine.type(ctrlPrintScreen);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(30);
    EXPECT_EQ(console.KeyPoll(), KeyText::extended(114));  // the key is queued as well
    console.writeLine("x");
    machine.type(ctrlPrintScreen);
    machine.console.awaitInput();  // the console takes the keys at its wait
    console.beginStep(40);
    ADD_FAILURE() << "the failed job was not reported";
  });
  EXPECT_EQ(machine.output.bytes,
            "x\r\n\r\nOut of paper in line 40 of module VELDRAN  at address 1000:0280\r\n");
  EXPECT_EQ(machine.printer.jobsEnded, 1);  // the ending does not finish it a second time
}

TEST(FatalReport, AFailureWithoutATextOfItsOwnIsUnprintable) {
  struct Case {
    MessageCode code;
    std::string text;
  };
  const Case cases[] = {
      {message::failure(99), "Unprintable error"},
      {message::failure(1), "Unprintable error"},
      {message::deviceFault, "Device fault"},
      {message::diskMediaError, "Disk-media error"},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.system.outputIsConsole = false;
    machine.run([&] {
      machine.console.beginStep(1310);
      machine.console.raiseFatal(c.code);
    });
    EXPECT_EQ(machine.output.bytes,
              "\r\n" + c.text + " in line 1310 of module VELDRAN  at address 1000:51E0\r\n");
    EXPECT_EQ(machine.console.failureCode(), c.code);
  }
}

// Every way the program ends, with its exit status: a failure is not a success. Each case sets
// the machine up, and the script writes "one", then "two" and a line end at step 30, then
// ends as the case says.
struct EndingCase {
  const char* name;
  std::function<void(FakeMachine&)> setUp;
  std::function<void(FakeMachine&)> end;
  int status;
  std::string output;  // what the redirected output received
  friend void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }
};

class Ending : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Ending, GivesItsExitStatus) {
  const EndingCase& c = GetParam();
  FakeMachine machine;
  machine.system.outputIsConsole = false;
  machine.system.inputIsConsole = false;
  if (c.setUp) c.setUp(machine);
  Console& console = machine.console;
  // The host hears of the end once everything else is done.
  std::string outputAtEnd;
  bool givenBackAtEnd = false;
  machine.notices.onNotice = [&](std::string_view) {
    outputAtEnd = machine.output.bytes;
    givenBackAtEnd = machine.display.givenBack;
  };
  const int status = machine.run([&] {
    console.beginStep(30);
    console.writeLine("one");
    console.writeLine("two");
    c.end(machine);
    ADD_FAILURE() << "the script went on after its ending";
  });
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(machine.output.bytes, c.output);
  EXPECT_TRUE(machine.display.givenBack);
  EXPECT_EQ(machine.notices.told, std::vector<std::string>{"ended"});
  EXPECT_EQ(outputAtEnd, c.output);
  EXPECT_TRUE(givenBackAtEnd);
}

void endNormally(FakeMachine& machine) {
  machine.console.endProgram();
}

INSTANTIATE_TEST_SUITE_P(
    ExitStatus, Ending,
    ::testing::Values(
        EndingCase{"Normal", nullptr, endNormally, 0, "one\r\ntwo\r\n"},
        // The keys come from the console's keyboard, at its wait.
        EndingCase{"Break", [](FakeMachine& machine) { machine.system.inputIsConsole = true; },
                   [](FakeMachine& machine) {
                     machine.type(ctrlBreak);
                     machine.console.awaitInput();  // the console takes the keys at its wait
                     machine.console.beginStep(40);
                   },
                   0, "one\r\ntwo\r\n*Break*"},
        EndingCase{"EndOfRedirectedInput", nullptr,
                   [](FakeMachine& machine) {
                     for (;;) machine.console.KeyPoll();
                   },
                   0, "one\r\ntwo\r\n"},
        EndingCase{"IllegalFunctionCall", nullptr,
                   [](FakeMachine& machine) {
                     machine.console.setColors({7, 16, 1});
                   },
                   1,
                   "one\r\ntwo\r\n\r\nIllegal function call in line 30 of module VELDRAN  at "
                   "address 1000:01E3\r\n"},
        EndingCase{"PrinterFailure",
                   [](FakeMachine& machine) {
                     machine.printer.failOnWrite = message::deviceFault;
                     machine.system.inputIsConsole = true;
                   },
                   [](FakeMachine& machine) {
                     machine.type(ctrlPrintScreen);
                     machine.console.awaitInput();  // the console takes the keys at its wait
                     machine.console.beginStep(40);
                     machine.console.writeLine("three");
                   },
                   1,
                   "one\r\ntwo\r\nthree\r\nDevice fault in line 40 of module VELDRAN  at "
                   "address 1000:0281\r\n"},
        EndingCase{"RedirectedInputFailure",
                   [](FakeMachine& machine) { machine.input.failAtEnd = message::deviceIoError; },
                   [](FakeMachine& machine) {
                     for (;;) machine.console.KeyPoll();
                   },
                   1,
                   "one\r\ntwo\r\n\r\nDevice I/O error in line 30 of module VELDRAN  at "
                   "address 1000:01E3\r\n"},
        EndingCase{"RedirectedOutputFailure",
                   [](FakeMachine& machine) {
                     machine.output.failWith = message::deviceFault;
                     machine.output.failOnText = "two";
                   },
                   endNormally, 1, "one\r\n"},
        // The quiz goes on after text was lost, and the ending says so.
        EndingCase{"TextLost", [](FakeMachine& machine) { machine.output.loseFromText = "two"; },
                   [](FakeMachine& machine) {
                     machine.console.writeLine("three");
                     EXPECT_EQ(machine.console.screen().cursor().row, 1);
                     machine.console.endProgram();
                   },
                   1, "one\r\n"},
        // The write that finds the reader gone (the output goes out before the input is read)
        // ends the program there: the poll takes no byte.
        EndingCase{"ReaderGone",
                   [](FakeMachine& machine) {
                     machine.output.readerGoesAtText = "two";
                     machine.input = testing::ScriptedInput("abc");
                   },
                   [](FakeMachine& machine) {
                     machine.console.KeyPoll();
                     ADD_FAILURE() << "the program went on";
                   },
                   0, "one\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartProgram, RefusesOldSystemVersions) {
  struct Case {
    int major;
    int minor;
    std::string output;
  };
  for (const Case& c : {Case{1, 0, ""}, Case{2, 0, "\r\nRequires DOS 2.10 or later\r\n"},
                        Case{2, 10, "ran"}, Case{3, 0, "ran"}}) {
    FakeMachine machine;
    machine.system.systemVersion = {c.major, c.minor};
    machine.run([&] {
      machine.output.bytes = "ran";
      machine.console.endProgram();
    });
    EXPECT_EQ(machine.output.bytes, c.output) << c.major << "." << c.minor;
    EXPECT_FALSE(machine.display.givenBack && c.output != "ran");
    EXPECT_EQ(machine.notices.told, std::vector<std::string>{"ended"}) << c.major;
  }
}

}  // namespace
}  // namespace veldran::console
