#pragma once
// The console's output side: the screen writer. It owns the video memory (TextScreen) and
// sends each text where the console's output goes: onto the screen, or as lines to standard
// output when that is redirected or the display cannot place its cursor, with one room check
// for both; a copy of every character to the printer while the echo is on; and the report
// output. It shows the screen on the display before every wait and once a frame while drawing
// goes on without one.
//
// Each operation that can fail returns the failure that ends the program, or none: ending it
// is the program side's business.

#include <chrono>
#include <string_view>

#include "console/Devices.h"
#include "console/MessageCode.h"
#include "console/TextScreen.h"

namespace veldran::console {

class ScreenWriter {
 public:
  ScreenWriter(Display& display, ByteOutput& standardOutput, Printer& printer)
      : display_(display), standardOutput_(standardOutput), printer_(printer) {}

  // Start-up: takes the display over; texts go onto the screen when standard output is the
  // console and the display can place its cursor.
  void takeOver(bool outputIsConsole);
  // The ending: the display is given back, showing the screen a last time.
  void giveBack() { display_.giveBack(screen_); }

  MessageCode setColors(ColorTriple colors);
  void clearScreen() { screen_.clearScreen(); }
  MessageCode writeText(std::string_view text) { return writePiece(text); }
  MessageCode writeLine(std::string_view text);
  MessageCode writeNumberLine(float value);

  // Shows the screen when a frame's time has passed since the first change after the last
  // showing; true when it did.
  bool showIfFrameDue();
  void show();

  // The printer echo: switching it on begins a job, switching it off finishes it.
  MessageCode togglePrinterEcho();
  // The ending finishes a job still open, too late to report anything.
  void endPrinterEcho();
  [[nodiscard]] bool printerEcho() const { return printerEcho_; }

  // The report output: on the console at the display's cursor, in the colours already there;
  // otherwise into standard output. One that failed takes no more: the program is ending.
  void reportText(std::string_view text);
  void reportLineEnd();
  // Before the console is taken over, a refusal goes straight to standard output.
  void writeBeforeTakeOver(std::string_view text) { standardOutput_.write(text); }

  [[nodiscard]] const TextScreen& screen() const { return screen_; }

 private:
  MessageCode writePiece(std::string_view text);
  MessageCode endLine();
  MessageCode echoToPrinter(std::string_view text);

  Display& display_;
  ByteOutput& standardOutput_;
  Printer& printer_;
  TextScreen screen_;

  bool outputOnScreen_ = true;
  // With texts going to standard output, the columns written since the last line end.
  int outputColumn_ = 1;
  bool printerEcho_ = false;
  MessageCode printerFailure_ = message::none;
  bool reportFailed_ = false;
  // When the first change after the last showing was made: a frame is due 16 ms later.
  std::chrono::steady_clock::time_point frameStart_{};
  bool frameStarted_ = false;
};

}  // namespace veldran::console
