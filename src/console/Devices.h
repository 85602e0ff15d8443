#pragma once
// What the console needs from the machine it runs on. The console declares these small
// interfaces; the platform layer implements them for a real terminal and for a headless
// screen, and tests fake them.

#include <cstdint>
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
  // Start-up: where the display's cursor stands. Nothing is changed on the display yet.
  virtual Position takeOver() = 0;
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

// The keyboard, read on the key watcher's own thread.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits until keys arrive and appends them, or until the display wants a fresh look
  // (true with no keys). False when the keyboard is gone for good or stop() was called.
  virtual bool waitForKeys(std::vector<KeyEvent>& events) = 0;
  // Makes a waiting waitForKeys return false. Safe from any thread.
  virtual void stop() = 0;
};

// Standard input when it is not the console: a stream of bytes.
class ByteInput {
 public:
  enum class Result : std::uint8_t { Byte, End, Failed, Interrupted };
  virtual ~ByteInput() = default;
  // Waits for the next byte. Interrupted when interrupt() was called meanwhile (or before).
  virtual Result read(std::uint8_t& byte) = 0;
  // The failure that the last Failed read met.
  [[nodiscard]] virtual MessageCode failure() const = 0;
  // Whether the next read has to wait for its source.
  [[nodiscard]] virtual bool mustWait() const = 0;
  // Safe from any thread: wakes a waiting read, which then reports Interrupted.
  virtual void interrupt() = 0;
};

// Standard output when it is not the console, and the report output then.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  // 0 when written, and also when the system completed the write only in part or refused it:
  // that text is lost and nobody is told. The failure to report when the device behind the
  // output failed.
  virtual MessageCode write(std::string_view bytes) = 0;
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
  // The short pause of the closing prompt, before the keys typed so far are discarded.
  virtual void pauseBeforePrompt() = 0;
  // Ends the process. Does not return.
  [[noreturn]] virtual void exitProcess(int status) = 0;
};

}  // namespace veldran::console
