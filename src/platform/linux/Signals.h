#pragma once
// The signals of the process. The ones that ask for something (interrupt, resize, stop,
// continue, terminate) are blocked in every thread and taken by one watcher thread, so no
// work is ever done inside a handler. The ones that report a crash get a handler that only
// gives the terminal back with async-signal-safe calls and lets the signal take its course.

#include <functional>
#include <thread>

#include <termios.h>

namespace veldran::platform {

// Call first in main, before any thread starts: every thread inherits the blocked set.
// Also ignores SIGPIPE, so that a reader going away is an ordinary write error.
void blockRequestSignals();
void installCrashHandlers();

// What the crash handler needs to give the terminal back: armed while the terminal is ours.
// Without modes (a terminal that only writes lines) only its settings are restored.
void armCrashRestore(int terminalFd, const termios& original, bool kittyKeyboard, bool modes);
void setCrashRestoreCursor(int row, int column);
void disarmCrashRestore();

struct SignalHandlers {
  std::function<void()> interrupt;
  std::function<void()> resized;
  std::function<void()> suspend;    // before the process stops
  std::function<void()> resume;     // after it continues
  std::function<void()> terminate;  // before the signal ends the process
};

class SignalWatcher {
 public:
  explicit SignalWatcher(SignalHandlers handlers);
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  ~SignalWatcher();
  void stop();

 private:
  void run();
  void handle(int signal) const;

  SignalHandlers handlers_;
  int signalFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace veldran::platform
