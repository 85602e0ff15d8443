#pragma once
// The console's program side: the start that prepares the machine and runs the script, the
// one ending sequence through which every run ends (with the closing prompt when the console
// is both input and output), the break notice and the fatal reports with the step they name.

#include <cstdint>
#include <functional>
#include <string_view>

#include "console/Devices.h"
#include "console/KeyboardPolling.h"
#include "console/MessageCode.h"
#include "console/ScreenWriter.h"
#include "console/StepNumber.h"

namespace veldran::console {

class ScreenWriter;

class ProgramFrame final : public ProgramEndings {
 public:
  ProgramFrame(SystemServices& system, HostNotices& notices, ScreenWriter& writer,
               KeyboardPolling& keyboard, ScriptLocation& location)
      : system_(system),
        notices_(notices),
        writer_(writer),
        keyboard_(keyboard),
        location_(location) {}

  [[noreturn]] void startProgram(std::string_view moduleName, const std::function<void()>& script);
  [[noreturn]] void endProgram() override;
  [[noreturn]] void raiseFatal(MessageCode code) override;
  [[noreturn]] void raiseFatal(const OutputFailure& failure) override;
  [[noreturn]] void endWithBreak() override;
  [[noreturn]] void endAsHostAsked() override;
  [[noreturn]] void endWithSystemFailure(const SystemFailure& failure) override;

  // Where the script stands, for the location a report names.
  void beginStep(StepNumber step) { location_ = {step, 0}; }
  void beginOperation() { ++location_.operation; }

  [[nodiscard]] MessageCode failureCode() const { return failureCode_; }

 private:
  void reportLocation();
  void writeCollectedBeforeReport();
  void closingPrompt();
  void finishPrintout();
  void reportUnfinishedPrintout();
  // How the endings differ; everything else they do alike, in the same order.
  struct EndingSteps {
    // The error ending on the console asks for a key before anything is given back.
    bool closingPrompt = false;
    // The host gives the display only a short time: it goes back before the printer's last
    // job is finished, not after.
    bool displayFirst = false;
    const SystemFailure* systemFailure = nullptr;  // the host's line on standard error, last
  };
  [[noreturn]] void ending();
  [[noreturn]] void endWith(const EndingSteps& steps);
  [[noreturn]] void exitProcess();

  SystemServices& system_;
  HostNotices& notices_;
  ScreenWriter& writer_;
  KeyboardPolling& keyboard_;

  bool inputIsConsole_ = true;
  bool outputIsConsole_ = true;
  MessageCode failureCode_ = message::none;
  bool ending_ = false;
  bool systemFailed_ = false;
  // Why the printer's last job could not be completed at the ending, or none.
  MessageCode printoutFailure_ = message::none;
  ScriptLocation& location_;
  std::string_view moduleName_;
};

}  // namespace veldran::console
