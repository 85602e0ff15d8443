/*
 * Turns a test's launch description into the harness's session setup and starts the base session
 * from it.
 */
#include "FaultTerminal.h"

namespace veldran::fault {
namespace {

e2e::SessionSetup setupOf(const FaultLaunch& launch) {
  e2e::SessionSetup setup = e2e::sessionSetup(launch.executable, launch.arguments,
                                              launch.environment, {launch.rows, launch.columns});
  // A reference, so the assignments below land in the setup returned.
  pty::Launch& session = setup.launch;
  session.input = launch.input;
  session.inputFile = launch.inputFile;
  session.output = launch.output;
  session.outputFile = launch.outputFile;
  session.pipeReaderBytes = launch.pipeReaderBytes;
  session.placement = launch.placement;
  session.replies = launch.replies;
  session.limits = launch.limits;
  session.user = launch.user;
  session.shellAfterwards = launch.shellAfterwards;
  // With the emulator silent, the launch's replies alone decide what a query gets, even no answer.
  setup.emulatorAnswers = false;
  setup.timeout = faultTimeout;
  return setup;
}

}  // namespace

// setupOf runs before the base exists, so it must not need the object.
FaultTerminal::FaultTerminal(const FaultLaunch& launch) : TerminalSession(setupOf(launch)) {}

}  // namespace veldran::fault
