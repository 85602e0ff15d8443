#pragma once
// The text console, a thin face over its three parts: the output side (ScreenWriter: the
// video memory, redirected standard output, the printer copy, the report output), the keyboard
// side (KeyboardPolling: the key poll, the step check, requests and pause, the key watcher and
// its queue, every wait) and the program side (ProgramFrame: the start, the ending, the
// reports). The quiz calls the operations below. It reaches the machine only through the
// devices handed to it.

#include <functional>
#include <string_view>

#include "console/Devices.h"
#include "console/KeyText.h"
#include "console/KeyboardPolling.h"
#include "console/MessageCode.h"
#include "console/ProgramFrame.h"
#include "console/ScreenWriter.h"
#include "console/StepNumber.h"
#include "console/TextScreen.h"

namespace veldran::console {

struct ConsoleDevices {
  SystemServices& system;
  Display& display;
  EventWait& events;
  ByteInput& standardInput;
  ByteOutput& standardOutput;
  Printer& printer;
  HostNotices& notices;
};

class Console {
 public:
  explicit Console(ConsoleDevices devices);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The screen.
  void setColors(ColorTriple colors);
  void clearScreen();
  void writeText(std::string_view text);
  void writeLine(std::string_view text);
  void writeNumberLine(float value);

  // The keyboard. A step of the script begins with beginStep, which runs the step check.
  void beginStep(StepNumber step);
  void StepCheck() { keyboard_.StepCheck(); }
  KeyText KeyPoll();
  // Called by a key-waiting loop whose poll found nothing: gives the processor up until a
  // key or a request arrives, showing the screen first.
  void awaitInput() { keyboard_.awaitInput(); }

  // Start and end. startProgram prepares the machine, then runs the script, which ends the
  // program itself; neither returns.
  [[noreturn]] void startProgram(std::string_view moduleName, const std::function<void()>& script) {
    program_.startProgram(moduleName, script);
  }
  [[noreturn]] void endProgram() { program_.endProgram(); }
  [[noreturn]] void raiseFatal(MessageCode code) { program_.raiseFatal(code); }

  [[nodiscard]] const TextScreen& screen() const { return writer_.screen(); }
  [[nodiscard]] MessageCode failureCode() const { return program_.failureCode(); }

 private:
  void endIfFailed(const OutputFailure& failure);
  void afterDrawing();

  // Where the script stands: the program side keeps it, the output side notes it with what it
  // collects.
  ScriptLocation location_;
  ScreenWriter writer_;
  KeyboardPolling keyboard_;
  ProgramFrame program_;
};

}  // namespace veldran::console
