#include "FaultTerminal.h"

namespace veldran::fault {
namespace {

pty::OutputTarget targetOf(OutputTarget output) {
  switch (output) {
    case OutputTarget::Terminal:
      return pty::OutputTarget::Terminal;
    case OutputTarget::Closed:
      return pty::OutputTarget::Closed;
    case OutputTarget::DevFull:
      return pty::OutputTarget::DevFull;
    case OutputTarget::PipeReaderGoes:
      return pty::OutputTarget::Pipe;
    case OutputTarget::File:
      return pty::OutputTarget::File;
    case OutputTarget::OtherTerminal:
      return pty::OutputTarget::OtherTerminal;
  }
  return pty::OutputTarget::Terminal;
}

e2e::SessionSetup setupOf(const FaultLaunch& launch) {
  e2e::SessionSetup setup = e2e::sessionSetup(launch.executable, launch.arguments,
                                              launch.environment, {launch.rows, launch.columns});
  pty::Launch& session = setup.launch;
  session.input = launch.input;
  session.inputFile = launch.inputFile;
  session.output = targetOf(launch.output);
  session.outputFile = launch.outputFile;
  session.pipeReaderBytes = launch.pipeReaderBytes;
  session.placement = launch.placement;
  session.replies = launch.replies;
  setup.emulatorAnswers = false;
  setup.timeout = faultTimeout;
  return setup;
}

}  // namespace

FaultTerminal::FaultTerminal(const FaultLaunch& launch) : TerminalSession(setupOf(launch)) {}

}  // namespace veldran::fault
