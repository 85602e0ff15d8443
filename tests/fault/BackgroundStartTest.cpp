// Started in the background of a job-control shell while it needs the terminal, as display or
// as keyboard (`veldran &`, `veldran > out &`, `veldran < answers &`): the program stops, as
// a job that touches its terminal does, until the shell brings it to the foreground; then it
// takes the terminal and runs as in the foreground. A job whose process group is orphaned
// cannot be stopped: it runs as if it had no terminal. (With both streams redirected it needs
// no terminal and completes untouched: TerminalFaultTest.)

#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

// Nothing of the program has reached the terminal: not a byte, and its settings as they were.
::testing::AssertionResult untouched(const FaultTerminal& terminal) {
  if (!terminal.transcript().empty()) {
    return ::testing::AssertionFailure() << "the terminal received: " << terminal.transcript();
  }
  const std::string differences =
      joined(e2e::termiosDifferences(terminal.settingsAtStart(), terminal.settingsNow()));
  if (!differences.empty()) return ::testing::AssertionFailure() << differences;
  return ::testing::AssertionSuccess();
}

const std::string answers = std::string(fullMarks) + std::string(anyKey);

struct BackgroundCase {
  const char* name;
  InputSource input;
  OutputTarget output;
  friend void PrintTo(const BackgroundCase& c, std::ostream* out) { *out << c.name; }
};

class BackgroundStart : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(BackgroundStart, StopsUntilBroughtToTheForegroundThenTakesTheTerminal) {
  const BackgroundCase& c = GetParam();
  const e2e::TemporaryFile inputFile(answers);
  const e2e::TemporaryFile outputFile("");
  FaultLaunch launch = faultLaunch();
  launch.placement = Placement::BackgroundJob;
  launch.input = c.input;
  launch.inputFile = inputFile.path();
  launch.output = c.output;
  launch.outputFile = outputFile.path();
  FaultTerminal terminal(launch);

  ASSERT_TRUE(terminal.waitUntil([&] { return isStopped(terminal.programPid()); }))
      << "the program did not stop in the background; " << terminal.standardError();
  EXPECT_TRUE(untouched(terminal));
  // Continued in the background (`bg`), it stops again, still without touching the terminal.
  terminal.sendSignal(SIGCONT);
  terminal.waitUntil([] { return false; }, 200ms);
  ASSERT_TRUE(terminal.waitUntil([&] { return isStopped(terminal.programPid()); }));
  EXPECT_TRUE(untouched(terminal));

  terminal.bringToForeground();
  if (c.input == InputSource::Terminal) {
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.questionsAsked(); }))
        << terminal.standardError();
    terminal.type(answers);
  }
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  if (c.output == OutputTarget::Terminal) {
    EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
  } else {
    EXPECT_EQ(fileText(outputFile.path()), reference::expectedTranscript(answers));
  }
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
  EXPECT_EQ(terminal.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BackgroundStart,
    ::testing::Values(BackgroundCase{"TheTerminalForBoth", InputSource::Terminal,
                                     OutputTarget::Terminal},
                      BackgroundCase{"OutputIntoAFile", InputSource::Terminal, OutputTarget::File},
                      BackgroundCase{"InputFromAFile", InputSource::File, OutputTarget::Terminal}),
    [](const auto& info) { return std::string(info.param.name); });

// `veldran > out &` in an orphaned process group: no stop comes, so the terminal is not the
// console: nothing is drawn and no setting changed. Its standard input is still the terminal,
// which such a job cannot read: the first line typed is a failure of that device, and the
// program ends with its report.
TEST(OrphanedBackgroundStart, RunsAsIfItHadNoTerminal) {
  const e2e::TemporaryFile outputFile("");
  FaultLaunch launch = faultLaunch();
  launch.placement = Placement::OrphanedJob;
  launch.output = OutputTarget::File;
  launch.outputFile = outputFile.path();
  FaultTerminal terminal(launch);

  const std::string firstQuestion = reference::expectedTranscript("");
  ASSERT_TRUE(terminal.waitUntil([&] { return fileText(outputFile.path()) == firstQuestion; }))
      << fileText(outputFile.path()) << terminal.standardError();
  EXPECT_FALSE(isStopped(terminal.programPid()));
  EXPECT_TRUE(untouched(terminal));

  terminal.type("c\r");  // a whole line: the terminal is in its line mode
  // The ending after a fatal report.
  EXPECT_TRUE(endsWith(terminal, exitedWith(1)));
  const std::string output = fileText(outputFile.path());
  EXPECT_TRUE(output.starts_with(firstQuestion));
  EXPECT_TRUE(std::regex_match(output.substr(firstQuestion.size()),
                               std::regex("\r\nDevice I/O error in line 150 of module VELDRAN  at "
                                          "address 1000:[0-9A-F]{4}\r\n")))
      << output.substr(firstQuestion.size());
  EXPECT_EQ(terminal.transcript(), "c\r\n") << "more than the terminal's own echo of the line";
  EXPECT_EQ(joined(e2e::termiosDifferences(terminal.settingsAtStart(), terminal.settingsNow())),
            "");
  EXPECT_EQ(terminal.standardError(), "");
}

}  // namespace
}  // namespace veldran::fault
