// Standard input that never runs dry (/dev/zero): the quiz reads it for ever, and still the
// break ends it, typed on the terminal or sent as SIGINT where there is no terminal at all.

#include <csignal>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

struct EndlessCase {
  const char* name;
  Placement placement;
  OutputTarget output;
  bool bySignal;  // otherwise the break chord typed on the terminal
  friend void PrintTo(const EndlessCase& c, std::ostream* out) { *out << c.name; }
};

class EndlessInput : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessInput, TheBreakStillEndsTheProgram) {
  const EndlessCase& c = GetParam();
  const e2e::TemporaryFile outputFile("");
  FaultLaunch launch = faultLaunch();
  launch.placement = c.placement;
  launch.input = InputSource::File;
  launch.inputFile = "/dev/zero";
  launch.output = c.output;
  launch.outputFile = outputFile.path();
  FaultTerminal terminal(launch);
  if (c.output == OutputTarget::Terminal) {
    ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }))
        << terminal.screenDump();
  } else {
    ASSERT_TRUE(terminal.waitUntil([&] {
      return fileText(outputFile.path()).find(e2e::choosePrompt) != std::string::npos;
    })) << terminal.standardError();
  }
  if (c.bySignal) {
    terminal.sendSignal(SIGINT);
  } else {
    terminal.type("\x1c");
  }
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  if (c.output == OutputTarget::Terminal) {
    EXPECT_TRUE(showsQuestion(terminal, 1)) << terminal.screenDump();
    EXPECT_NE(terminal.screenDump().find("*Break*"), std::string::npos) << terminal.screenDump();
    EXPECT_EQ(joined(terminal.givenBackProblems()), "");
  } else {
    EXPECT_TRUE(fileText(outputFile.path()).ends_with("Choose a, b or c:\r\n*Break*"))
        << fileText(outputFile.path());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, EndlessInput,
    ::testing::Values(
        EndlessCase{"ChordOnTheTerminal", Placement::SessionLeader, OutputTarget::Terminal, false},
        EndlessCase{"InterruptOnTheTerminal", Placement::SessionLeader, OutputTarget::Terminal,
                    true},
        EndlessCase{"InterruptWithoutATerminal", Placement::NoTerminal, OutputTarget::File, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::fault
