#include "console/Console.h"

namespace veldran::console {

// The keyboard side and the program side know each other: the program side is constructed
// after the keyboard side has taken its address, and neither uses the other before the start.
Console::Console(ConsoleDevices devices)
    : writer_(devices.display, devices.standardOutput, devices.printer, location_),
      keyboard_(devices.events, devices.standardInput, devices.notices, writer_, program_),
      program_(devices.system, devices.notices, writer_, keyboard_, location_) {}

void Console::setColors(ColorTriple colors) {
  program_.beginOperation();
  endIfFailed(writer_.setColors(colors));
  afterDrawing();
}

void Console::clearScreen() {
  program_.beginOperation();
  writer_.clearScreen();
  afterDrawing();
}

void Console::writeText(std::string_view text) {
  program_.beginOperation();
  endIfFailed(writer_.writeText(text));
  afterDrawing();
}

void Console::writeLine(std::string_view text) {
  program_.beginOperation();
  endIfFailed(writer_.writeLine(text));
  afterDrawing();
}

void Console::writeNumberLine(float value) {
  program_.beginOperation();
  endIfFailed(writer_.writeNumberLine(value));
  afterDrawing();
}

void Console::beginStep(StepNumber step) {
  program_.beginStep(step);
  keyboard_.StepCheck();
}

KeyText Console::KeyPoll() {
  program_.beginOperation();
  return keyboard_.KeyPoll();
}

void Console::endIfFailed(const OutputFailure& failure) {
  if (failure) program_.raiseFatal(failure);
}

// Drawing that goes on without a wait shows the screen once a frame, and takes then what the
// host has seen meanwhile (keys typed during a long screen, signals), so that a key is noticed
// within a frame while the step check itself never has to ask the host.
void Console::afterDrawing() {
  keyboard_.lookOnceAFrame();
}

}  // namespace veldran::console
