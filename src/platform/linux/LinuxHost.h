#pragma once
// The console's devices on Linux, made in the order that matters, the counterpart of the web
// page's host: the signals before the terminal, so that a start that cannot go on leaves the
// terminal as it was; the controlling terminal's lookup, which says whether the standard
// streams are the console; the terminal itself, waited for in the foreground when a stream
// leads to it; the event loop, the streams and the printer; and the ending's hook, which gives
// the redirected input's unused bytes back and ends by the signal that asked for the ending.
//
// The start is all or nothing: what it cannot make (the signals' descriptors and timer, the
// terminal or its lookup for want of descriptors or memory) ends it with one line on
// standard error and status 1, before anything of the terminal is touched.

#include <memory>

#include "console/Console.h"
#include "platform/headless/Headless.h"
#include "platform/linux/EventLoop.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/SignalSources.h"
#include "platform/linux/StandardStreams.h"
#include "platform/linux/Terminal.h"

namespace veldran::platform {

class LinuxHost {
 public:
  // When the terminal is taken: only when a standard stream leads to it (the quiz, whose
  // streams may both be redirected), or always (the key tester, which is nothing without it).
  enum class TakeTerminal : bool { WhenAStreamIsIt, Always };

  explicit LinuxHost(TakeTerminal take);
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  // The devices the console is made of.
  [[nodiscard]] console::ConsoleDevices devices();
  // The terminal taken, or nullptr where none was (none there, or a background job).
  [[nodiscard]] Terminal* terminal() const { return terminal_.get(); }
  [[nodiscard]] EventLoop& events() { return events_; }
  // The ending's hook, then the process exits with the status. For a program that ends
  // outside the console (the key tester); the console's ending comes here too.
  [[noreturn]] void exit(int status) { system_.exitProcess(status); }

 private:
  // What the start knows before the terminal is taken.
  struct Streams {
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
  };
  static Streams startBeforeTheTerminal();
  LinuxHost(TakeTerminal take, Streams streams);

  SystemClock clock_;
  std::unique_ptr<Terminal> terminal_;
  HeadlessDisplay headlessDisplay_;
  SilentNotices notices_;
  StandardInput standardInput_;
  NoKeyboard noKeyboard_;
  SignalSources signals_;
  EventLoop events_;
  StandardOutput standardOutput_;
  std::unique_ptr<console::Printer> printer_;
  LinuxSystem system_;
};

}  // namespace veldran::platform
