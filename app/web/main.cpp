// Wires the console to the web page (web/page.js): its screen, its key events and its
// printout. Each play is a fresh instance of this module; the page offers the next.

#include "console/Console.h"
#include "platform/headless/Headless.h"
#include "platform/web/WebHost.h"
#include "quiz/QuizDriver.h"

int main() {
  using namespace veldran;
  platform::WebSystem system;
  platform::WebDisplay display;
  platform::WebEvents events;
  platform::WebPrinter printer;
  // Standard input and output are always the page's own console: these are never read or
  // written.
  platform::EndedInput standardInput;
  platform::DiscardingOutput standardOutput;
  platform::WebNotices notices;

  console::Console console({
      .system = system,
      .display = display,
      .events = events,
      .standardInput = standardInput,
      .standardOutput = standardOutput,
      .printer = printer,
      .notices = notices,
  });
  console.startProgram(quiz::moduleName, [&] { quiz::QuizDriver(console).run(); });
}
