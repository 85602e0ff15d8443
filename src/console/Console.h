#pragma once
// The text console as the quiz sees it: the screen operations, the number line, the key
// poll and step check, the program's start and end, and the fatal report. It reaches the
// machine only through the devices handed to it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "console/Devices.h"
#include "console/KeyQueue.h"
#include "console/KeyText.h"
#include "console/KeyWatcher.h"
#include "console/MessageCode.h"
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
  void StepCheck();
  KeyText KeyPoll();
  // Called by a key-waiting loop whose poll found nothing: gives the processor up until a
  // key or a request arrives, showing the screen first.
  void awaitInput();

  // Start and end. startProgram prepares the machine, then runs the script, which ends the
  // program itself; neither returns.
  [[noreturn]] void startProgram(std::string_view moduleName, const std::function<void()>& script);
  [[noreturn]] void endProgram();
  [[noreturn]] void raiseFatal(MessageCode code);

  [[nodiscard]] const TextScreen& screen() const { return screen_; }
  [[nodiscard]] MessageCode failureCode() const { return failureCode_; }
  [[nodiscard]] bool paused() const { return watcher_.paused(); }
  [[nodiscard]] bool printerEcho() const { return printerEcho_; }
  [[nodiscard]] StepNumber currentStep() const { return currentStep_; }
  KeyWatcher& keyWatcher() { return watcher_; }

 private:
  void beginOperation();
  void writePiece(std::string_view text);
  void endLine();
  void echoToPrinter(std::string_view text);
  void presentIfFrameDue();
  void present();
  EventWait::Found takeEvents(EventWait::Deadline deadline,
                              EventWait::Input input = EventWait::Input::KeysOnly);
  KeyText pollStandardInput();
  void takeRequests(bool& breakNoted);
  void togglePrinterEcho();
  void pauseBeforePrompt();
  void reportText(std::string_view text);
  void reportLocation();
  void endPrinterEcho();
  void reportLineEnd();
  void closingPrompt();
  [[noreturn]] void ending();
  [[noreturn]] void endAsHostAsked();
  [[noreturn]] void exitProcess();

  SystemServices& system_;
  Display& display_;
  EventWait& events_;
  ByteInput& standardInput_;
  ByteOutput& standardOutput_;
  Printer& printer_;

  TextScreen screen_;
  KeyQueue queue_;
  KeyWatcher watcher_{queue_};
  // What the last look at the host's events brought, kept so that a look allocates nothing.
  std::vector<KeyEvent> arrived_;
  bool keyboardGone_ = false;

  bool inputIsConsole_ = true;
  bool outputIsConsole_ = true;
  // Texts and reports go onto the screen; otherwise to standard output as lines: when it is
  // redirected, and when the console's display cannot place its cursor.
  bool outputOnScreen_ = true;
  // With texts going to standard output, the columns written since the last line end.
  int outputColumn_ = 1;
  bool printerEcho_ = false;
  MessageCode printerFailure_ = message::none;
  MessageCode failureCode_ = message::none;
  bool ending_ = false;
  // A report output that failed takes no more text: the program is ending anyway.
  bool reportFailed_ = false;
  StepNumber currentStep_ = 0;
  int operationInStep_ = 0;
  // When the first change after the last showing was made: a frame is due 16 ms later.
  std::chrono::steady_clock::time_point frameStart_{};
  bool frameStarted_ = false;
  std::string_view moduleName_;
};

}  // namespace veldran::console
