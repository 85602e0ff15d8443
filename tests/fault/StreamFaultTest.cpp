// Standard input and output closed at start (`<&-`, `>&-`), output into /dev/full or into a
// pipe whose reader goes away (`| head -c 100`), with and without a controlling terminal.
// Whatever the streams do, the program ends by itself, what it managed to write is what the
// quiz writes, and the terminal is left as it was found. Text lost on a full device is noted
// once on standard error and ends the run with status 1; a reader that went away ends it
// quietly with status 0.

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

// Where the run ends, as far as the terminal can show it.
enum class Shown {
  Nothing,    // no screen is drawn: standard output is not the terminal
  Question1,  // the input ended at once
  Farewell,
};

struct StreamCase {
  const char* name;
  InputSource input;
  OutputTarget output;
  Placement placement;
  Shown shown;
  friend void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }
};

class StreamFault : public ::testing::TestWithParam<StreamCase> {};

constexpr std::string_view noSpaceNote = "veldran: write error: No space left on device\n";

TEST_P(StreamFault, EndsByItselfAndLeavesTheTerminalAsItWas) {
  const StreamCase& c = GetParam();
  const std::string answers = std::string(fullMarks) + std::string(anyKey);
  const e2e::TemporaryFile inputFile(answers);
  const e2e::TemporaryFile outputFile("");

  FaultLaunch launch = faultLaunch();
  launch.input = c.input;
  launch.inputFile = inputFile.path();
  launch.output = c.output;
  launch.outputFile = outputFile.path();
  launch.placement = c.placement;
  FaultTerminal terminal(launch);

  // The keyboard answers once the program has taken the terminal over; the start-up queries
  // come after the switch to raw mode, so no key typed then can be lost to line editing.
  if (c.input == InputSource::Terminal) {
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.questionsAsked(); }))
        << terminal.standardError();
    terminal.type(answers);
  }
  const bool textLost = c.output == OutputTarget::DevFull;
  EXPECT_TRUE(endsWith(terminal, exitedWith(textLost ? 1 : 0)));
  EXPECT_EQ(terminal.standardError(), textLost ? noSpaceNote : "");

  switch (c.shown) {
    case Shown::Nothing:
      EXPECT_TRUE(showsNothing(terminal)) << terminal.screenDump();
      break;
    case Shown::Question1:
      EXPECT_TRUE(showsQuestion(terminal, 1)) << terminal.screenDump();
      break;
    case Shown::Farewell:
      EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
      break;
  }

  // The bytes that reached standard output are those the quiz writes for what it read.
  const std::string read = c.input == InputSource::Closed ? "" : answers;
  const std::string expected = reference::expectedTranscript(read);
  if (c.output == OutputTarget::Pipe) {
    EXPECT_EQ(terminal.pipeRead(), expected.substr(0, launch.pipeReaderBytes));
  } else if (c.output == OutputTarget::File) {
    EXPECT_EQ(fileText(outputFile.path()), expected);
  }

  if (c.placement == Placement::NoTerminal) {
    EXPECT_EQ(terminal.transcript(), "") << "the program wrote to a terminal it does not have";
  }
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

constexpr Placement leader = Placement::SessionLeader;
constexpr Placement detached = Placement::NoTerminal;

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamFault,
    ::testing::Values(StreamCase{"InputClosed", InputSource::Closed, OutputTarget::Terminal, leader,
                                 Shown::Question1},
                      StreamCase{"OutputClosed", InputSource::Terminal, OutputTarget::Closed,
                                 leader, Shown::Nothing},
                      StreamCase{"BothClosed", InputSource::Closed, OutputTarget::Closed, leader,
                                 Shown::Nothing},
                      StreamCase{"OutputIntoDevFull", InputSource::Terminal, OutputTarget::DevFull,
                                 leader, Shown::Nothing},
                      StreamCase{"InputClosedOutputIntoDevFull", InputSource::Closed,
                                 OutputTarget::DevFull, leader, Shown::Nothing},
                      StreamCase{"OutputIntoAPipeWhoseReaderGoes", InputSource::Terminal,
                                 OutputTarget::Pipe, leader, Shown::Nothing},
                      StreamCase{"InputClosedOutputIntoAPipeWhoseReaderGoes", InputSource::Closed,
                                 OutputTarget::Pipe, leader, Shown::Nothing},
                      StreamCase{"InputFileOutputClosed", InputSource::File, OutputTarget::Closed,
                                 leader, Shown::Nothing},
                      StreamCase{"InputFileOutputIntoDevFull", InputSource::File,
                                 OutputTarget::DevFull, leader, Shown::Nothing},
                      StreamCase{"InputFileOutputIntoAPipeWhoseReaderGoes", InputSource::File,
                                 OutputTarget::Pipe, leader, Shown::Nothing},
                      StreamCase{"InputFileOutputTerminal", InputSource::File,
                                 OutputTarget::Terminal, leader, Shown::Farewell},
                      StreamCase{"NoTerminalInputAndOutputFiles", InputSource::File,
                                 OutputTarget::File, detached, Shown::Nothing},
                      StreamCase{"NoTerminalInputClosedOutputFile", InputSource::Closed,
                                 OutputTarget::File, detached, Shown::Nothing},
                      StreamCase{"NoTerminalInputFileOutputClosed", InputSource::File,
                                 OutputTarget::Closed, detached, Shown::Nothing},
                      StreamCase{"NoTerminalInputFileOutputIntoDevFull", InputSource::File,
                                 OutputTarget::DevFull, detached, Shown::Nothing},
                      StreamCase{"NoTerminalInputFileOutputIntoAPipeWhoseReaderGoes",
                                 InputSource::File, OutputTarget::Pipe, detached, Shown::Nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader goes after the first screen, and the keyboard answers only the first question:
// the program writes the second screen, finds nobody reading and ends there, quietly, without
// waiting for the second answer.
TEST(PipeReaderGoes, EndsTheProgramAtItsNextWrite) {
  const std::string firstScreen = reference::expectedTranscript("").substr(0, 200);
  FaultLaunch launch = faultLaunch();
  launch.output = OutputTarget::Pipe;
  launch.pipeReaderBytes = firstScreen.size();
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.pipeRead() == firstScreen; }))
      << terminal.pipeRead();
  terminal.type(fullMarks.substr(0, 1));
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_EQ(terminal.standardError(), "");
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

// A reader that goes at once, before anything was written, and one that stays for all of it.
class PipeReader : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PipeReader, TakesExactlyThePrefixItReadAndTheProgramStillEndsWithZero) {
  const std::string answers = std::string(fullMarks) + std::string(anyKey);
  const e2e::TemporaryFile inputFile(answers);
  FaultLaunch launch = faultLaunch();
  launch.input = InputSource::File;
  launch.inputFile = inputFile.path();
  launch.output = OutputTarget::Pipe;
  launch.pipeReaderBytes = GetParam();
  FaultTerminal terminal(launch);

  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_EQ(terminal.pipeRead(),
            reference::expectedTranscript(answers).substr(0, launch.pipeReaderBytes));
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

INSTANTIATE_TEST_SUITE_P(ReadLengths, PipeReader,
                         ::testing::Values(1, 100, 4096, 65536, 65537, 1 << 20),
                         [](const auto& info) {
                           return "Reads" + std::to_string(info.param) + "Bytes";
                         });

}  // namespace
}  // namespace veldran::fault
