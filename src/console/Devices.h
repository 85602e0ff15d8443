#pragma once
// What the console needs from the machine it runs on. The console declares these small
// interfaces; the platform layer implements them for a real terminal and for a headless
// screen, and tests fake them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/KeyEvent.h"
#include "console/MessageCode.h"
#include "console/ScreenTypes.h"

namespace veldran::console {

class TextScreen;

// The display that shows the console's video memory.
class Display {
 public:
  virtual ~Display() = default;
  // Start-up: the display becomes the console's, whose screen starts at row 1, column 1. Where
  // the display's cursor stood is not asked: no host needs it (a terminal keeps the rows above
  // it as they were), and the answer would cost a wait.
  virtual void takeOver() = 0;
  // Show the screen as the model has it now. Cheap when nothing changed.
  virtual void present(const TextScreen& screen) = 0;
  // The ending: show the screen a last time, put the display's cursor at the write position
  // and show it, and give every mode back as it was found.
  virtual void giveBack(const TextScreen& screen) = 0;
  // Whether the display can place its cursor and so show the screen. One that cannot (a
  // terminal that only writes lines) gets the texts as lines on standard output instead, as
  // a redirected output does, while it stays the console.
  [[nodiscard]] virtual bool addressesCursor() const { return true; }
};

// The host's events, as the console waits for them. This is the one place where the console
// gives the processor up: every wait of the console (a key poll that found nothing, the pause,
// the closing prompt, a read of redirected standard input) is a call of wait, and while
// drawing goes on without a wait the console calls it once a frame with a deadline that has
// already passed, to take what arrived meanwhile.
//
// The contract, for every host:
// - wait returns as soon as one of these has happened, and hands over everything that has
//   arrived by then: keys were pressed or released (appended to keys in the order typed; a
//   host's own break, such as an interrupt signal, comes as the break key); the keyboard has
//   gone for good; the host asks the program to end; the display wants a fresh look (it
//   changed size, or the program continues after a stop: the wait returns with nothing); with
//   Input::StandardInput, standard input has bytes to read or has ended; the deadline passed.
// - A deadline that has passed already takes only what is there and never waits. Without a
//   deadline the wait may last for ever; nothing else ends it, so a wait costs no processor
//   time while nothing happens.
// - The host applies nothing itself: the console's key watcher sees every key, and the console
//   ends the program when the host asks it to, or when the wait cannot go on.
// - A wait may also return having found nothing; the console then shows its screen and waits
//   again.
// - The host keeps the console's time: now() is the clock every deadline is set on, and the
//   console reads no other (the frame while drawing, the closing prompt's pause).
// Something the program cannot go on without failed, as the host names it: what it was doing
// and the system's error number, for the one line the ending writes on standard error.
struct SystemFailure {
  std::string_view what;
  int error = 0;
  explicit operator bool() const { return !what.empty(); }
};

class EventWait {
 public:
  using Clock = std::chrono::steady_clock;
  using Deadline = std::optional<Clock::time_point>;
  enum class Input : std::uint8_t {
    KeysOnly,       // standard input is the console, or is not being read
    StandardInput,  // also wake when redirected standard input can be read
  };
  // What a wait found besides keys.
  struct Found {
    bool deadlinePassed = false;
    // No key will come again: the terminal hung up, or no keyboard is there.
    bool keyboardGone = false;
    // The host asks the program to end (a terminating signal): the console gives the display
    // back, finishes the printer echo and ends the process; the host decides how it ends.
    bool endAsked = false;
    // The wait cannot go on, and waiting again would fail the same way: the console ends at
    // once through its ending, without the closing prompt, whose own wait would fail too.
    SystemFailure waitFailed;
  };

  virtual ~EventWait() = default;
  virtual Found wait(Deadline deadline, Input input, std::vector<KeyEvent>& keys) = 0;
  [[nodiscard]] virtual Clock::time_point now() const = 0;
  // Every key typed so far is discarded (the closing prompt's discard): those the host holds
  // back for the rest of a sequence too, with that rest when it comes. A host that holds
  // nothing back between waits has nothing to do.
  virtual void discardTypedKeys() {}
};

// Standard input when it is not the console: a stream of bytes.
class ByteInput {
 public:
  enum class Result : std::uint8_t { Byte, End, Failed, NotYet };
  virtual ~ByteInput() = default;
  // Takes the next byte without waiting for it. NotYet when the source has not produced it
  // yet: the console then waits for the host's events with Input::StandardInput and asks again.
  virtual Result read(std::uint8_t& byte) = 0;
  // The failure that the last Failed read met.
  [[nodiscard]] virtual MessageCode failure() const = 0;
};

// Standard output when it is not the console, and the report output then.
class ByteOutput {
 public:
  struct Written {
    // The failure to report when the device behind the output failed; none also when the
    // system refused the rest without a failure of the device (a full disk, a reader that
    // went away): that text is lost.
    MessageCode failure = message::none;
    std::size_t bytes = 0;  // how many bytes, from the first piece on, went out
  };
  virtual ~ByteOutput() = default;
  // Writes the pieces in order, as one gathered write where the system has one.
  virtual Written writePieces(std::span<const std::string_view> pieces) = 0;
  MessageCode write(std::string_view bytes) { return writePieces({&bytes, 1}).failure; }
  // Text was lost without a report. The host has told the user so, once; the quiz goes on,
  // and the program ends with a failure status.
  [[nodiscard]] virtual bool textLost() const { return false; }
  // Nobody reads the output any more (the reader of a pipe went away): nothing written can
  // reach anyone, and the program ends at once, quietly, as a filter does.
  [[nodiscard]] virtual bool readerGone() const { return false; }
};

// The standard printer, which receives the printer echo. Each call returns 0 or the failure
// that ends the program.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual MessageCode begin() = 0;
  virtual MessageCode write(std::string_view bytes) = 0;
  virtual MessageCode end() = 0;
};

// What the console tells its host about the program as it runs, for a host that shows more
// than the screen: a page whose pause control stays pressed while the program is paused, and
// whose controls are put away once nobody is left to take their keys. A host that shows
// nothing of the kind implements every call as nothing.
//
// The contract, for every host:
// - Every call comes on the console's own thread, from inside a console operation; the host
//   only takes note, and calls nothing of the console from here.
// - paused: a step check has taken a pause toggle; the program halts at the start of that
//   step. It comes before the console waits for the key that resumes it.
// - resumed: the pause is over: a key resumed it, a break was taken (the break's ending
//   follows), or the keyboard went for good. It comes before anything else happens, so
//   paused and resumed alternate, beginning with paused.
// - ended: the program has finished with the console, by whichever ending: the closing prompt
//   has been answered, the display has been given back and the printer echo finished, and
//   nothing more is shown or read. It comes once, last, just before the process ends; a
//   start that is refused ends with it too.
class HostNotices {
 public:
  virtual ~HostNotices() = default;
  virtual void paused() = 0;
  virtual void resumed() = 0;
  virtual void ended() = 0;
};

struct SystemVersion {
  int major = 0;
  int minor = 0;
};

// The operating system's own services.
class SystemServices {
 public:
  virtual ~SystemServices() = default;
  [[nodiscard]] virtual SystemVersion version() const = 0;
  [[nodiscard]] virtual bool standardInputIsConsole() const = 0;
  [[nodiscard]] virtual bool standardOutputIsConsole() const = 0;
  // The one line on standard error for a failure that ends the program outside the console's
  // own reports. The display has been given back by then.
  virtual void reportSystemFailure(const SystemFailure& failure) = 0;
  // The one line on standard error, at the ending, for a printout that could not be completed:
  // the ending is past reporting on the screen. reason is the failure's report text.
  virtual void reportUnfinishedPrintout(std::string_view reason) = 0;
  // Ends the process with the status, once the console's ending has done everything it does.
  // Does not return. What runs after it is the host's: on Linux the redirected input's unused
  // bytes are given back to the file and a signal that asked for the ending ends the process
  // by that signal, otherwise the process exits; on the web page the module's instance ends
  // and the page keeps its screen; the tests' fake throws, so that a test can look at what the
  // console left behind.
  [[noreturn]] virtual void exitProcess(int status) = 0;
};

}  // namespace veldran::console
