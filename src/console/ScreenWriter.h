#pragma once
// The console's output side: the screen writer. It owns the video memory (TextScreen) and
// sends each text where the console's output goes: onto the screen, or as lines to standard
// output when that is redirected or the display cannot place its cursor, with one room check
// for both; a copy of every character to the printer while the echo is on; and the report
// output. It shows the screen on the display before every wait and once a frame while drawing
// goes on without one.
//
// Texts for standard output are collected and written with one gathered write before each
// wait and each read of redirected input, before a report and at the ending (and when the
// collection grows large); while the
// printer echo is on, each piece is written before its copy goes to the printer, so that the
// printer never gets ahead of a failed write. A write that fails names the piece it failed on,
// and nothing collected after it is sent.
//
// Each operation that can fail returns the failure that ends the program, or none: ending it
// is the program side's business.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/Devices.h"
#include "console/MessageCode.h"
#include "console/StepNumber.h"
#include "console/TextScreen.h"

namespace veldran::console {

// A failure that ends the program, and the operation of the script it belongs to.
// Or the reader of standard output went away: that ends the program too, quietly.
struct OutputFailure {
  MessageCode code = message::none;
  ScriptLocation at;
  bool readerGone = false;
  explicit operator bool() const { return code != message::none || readerGone; }
};

class ScreenWriter {
 public:
  // location is where the script stands, kept up to date by the program side.
  ScreenWriter(Display& display, ByteOutput& standardOutput, Printer& printer,
               const ScriptLocation& location)
      : display_(display),
        standardOutput_(standardOutput),
        printer_(printer),
        location_(location) {}

  // Start-up: takes the display over; texts go onto the screen when standard output is the
  // console and the display can place its cursor.
  void takeOver(bool outputIsConsole);
  // The ending: the display is given back, showing the screen a last time.
  void giveBack() { display_.giveBack(screen_); }

  OutputFailure setColors(ColorTriple colors);
  void clearScreen() { screen_.clearScreen(); }
  OutputFailure writeText(std::string_view text) { return writePiece(text); }
  OutputFailure writeLine(std::string_view text);
  OutputFailure writeNumberLine(float value);

  // After a change, at the host's time now: shows the screen when a frame's time has passed
  // since the first change after the last showing; true when it did.
  bool showIfFrameDue(EventWait::Clock::time_point now);
  // Before a wait: the collected output is written and the screen shown.
  OutputFailure beforeWait();
  // Writes what is collected for standard output.
  OutputFailure writeCollected();

  // The printer echo: switching it on begins a job, switching it off finishes it.
  OutputFailure togglePrinterEcho();
  // The ending finishes a job still open, too late to report on the screen: the failure, if
  // the job could not be completed, is for the ending to tell otherwise.
  MessageCode endPrinterEcho();

  // The report output: on the console at the display's cursor, in the colours already there;
  // otherwise collected for standard output. The program is ending: a failure of it is not
  // reported again.
  void reportText(std::string_view text);
  void reportLineEnd();
  // Before the console is taken over, a refusal goes to standard output.
  void writeBeforeTakeOver(std::string_view text) { collect(text); }

  // Text went missing on standard output without a report: the ending's status says so.
  [[nodiscard]] bool textLost() const { return standardOutput_.textLost(); }

  [[nodiscard]] const TextScreen& screen() const { return screen_; }

 private:
  struct CollectedPiece {
    std::size_t end;  // where it ends in collected_
    ScriptLocation at;
  };
  OutputFailure writePiece(std::string_view text);
  OutputFailure endLine();
  OutputFailure toStandardOutput(std::string_view text);
  void collect(std::string_view text);
  OutputFailure echoToPrinter(std::string_view text);
  [[nodiscard]] OutputFailure here(MessageCode code) const { return {code, location_}; }
  void show();

  Display& display_;
  ByteOutput& standardOutput_;
  Printer& printer_;
  const ScriptLocation& location_;
  TextScreen screen_;

  bool outputOnScreen_ = true;
  // With texts going to standard output, the columns written since the last line end.
  int outputColumn_ = 1;
  std::string collected_;
  std::vector<CollectedPiece> pieces_;
  std::vector<std::string_view> views_;  // kept, so that a write allocates nothing
  bool printerEcho_ = false;
  MessageCode printerFailure_ = message::none;
  // When the first change after the last showing was made: a frame is due 16 ms later.
  EventWait::Clock::time_point frameStart_{};
  bool frameStarted_ = false;
};

}  // namespace veldran::console
