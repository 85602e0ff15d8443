// Standard input or output on a terminal that is not the controlling one (`< /dev/pts/N`,
// `> /dev/pts/N`): that terminal is a device like any other. Its bytes are the answers, or it
// receives the texts as a file would, while the controlling terminal stays the console.

#include "FaultCases.h"

namespace veldran::fault {
namespace {

const std::string answers = std::string(fullMarks) + std::string(anyKey);

TEST(OtherTerminal, AsStandardOutputReceivesTheTextsWhileTheConsoleTakesTheKeys) {
  FaultLaunch launch = faultLaunch();
  launch.output = OutputTarget::OtherTerminal;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.questionsAsked(); }))
      << terminal.standardError();
  terminal.type(answers);

  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_EQ(terminal.otherTerminalRead(), reference::expectedTranscript(answers));
  EXPECT_TRUE(showsNothing(terminal)) << "the texts reached the console:\n"
                                      << terminal.screenDump();
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
  EXPECT_EQ(terminal.standardError(), "");
}

TEST(OtherTerminal, AsStandardInputGivesTheAnswersWhileTheConsoleShowsTheQuiz) {
  FaultLaunch launch = faultLaunch();
  launch.input = InputSource::OtherTerminal;
  FaultTerminal terminal(launch);
  terminal.typeOnOtherTerminal(answers);

  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
  EXPECT_EQ(terminal.standardError(), "");
}

}  // namespace
}  // namespace veldran::fault
