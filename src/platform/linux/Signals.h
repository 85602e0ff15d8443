#pragma once
// The signals of the process, in three groups.
//
// - Interrupt, resize and continue ask for something that can wait for the console's next look
//   at its events (a wait, or a frame while it draws). They are blocked, and the event loop
//   reads them from a signalfd among its other descriptors.
// - The signals that end or stop the process (terminate, hang-up, quit, the stop key, the
//   job-control stops when kill sends them, and every other signal whose default action ends
//   the process) must act even while the console is busy: blocked in a write to a terminal
//   that stopped reading, or in a print job's final wait. Their handler only notes the signal,
//   writes its number into a pipe that the event loop reads, and starts a deadline. A console
//   that waits, which is nearly always, takes the signal from the loop and ends (or stops) in
//   order: terminal, printer, process. When the terminal is not given back by the deadline,
//   the deadline's handler gives it back itself and ends the process by the signal, or stops
//   it and takes the terminal again when it continues.
//
//   Handlers and a timer rather than a thread: the console has no thread of its own, a thread
//   can fail to start where a handler cannot, and a thread would have to share the terminal
//   with the console through a lock; the handlers use async-signal-safe calls only, on state
//   prepared beforehand.
// - The crash signals get a handler that gives the terminal back the same way and lets the
//   signal take its course. Memory running out ends the program with a line on standard
//   error and status 1, the terminal given back the same way.

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <string_view>

namespace veldran::platform {

// Sets all three groups up and ignores SIGPIPE and SIGXFSZ, so that a reader going away or a
// file-size limit is an ordinary failed write. The guards' signals (the deadline's timer, the
// crash signals) are unblocked, whatever the parent left blocked; hang-up, interrupt, quit and
// terminate that the parent blocked or ignored are left so. Call first in main, before anything
// opens the terminal. On failure, what could not be made (the signalfd, the pipe or the deadline's
// timer): nothing is taken yet and the program ends its start.
[[nodiscard]] std::string_view setUpSignals();

// What a handler needs to give the terminal back and to take it again after a stop; armed
// while the terminal is ours. Without modes (a terminal that only writes lines) only its
// settings are restored.
void armTerminalRestore(int terminalFd, const termios& original, const termios& raw,
                        bool kittyKeyboard, bool modes);
void setRestoreCursor(int row, int column);
void disarmTerminalRestore();
// A handler gave the terminal back because the deadline passed: the program writes nothing
// more to it.
[[nodiscard]] bool terminalGivenBackBySignal();
// A handler gave the terminal back for a stop and took it again after it: what it showed may
// have changed meanwhile. Reading it clears it.
[[nodiscard]] bool terminalTakenAgainBySignal();

// The ending or the stop in order waits, up to `waitEnds`, for what the terminal still owes
// (the replies to its questions, the answer that marks the end of the keyboard mode's
// reports): a running give-back deadline then falls due that long after the wait instead.
void stretchGiveBackDeadline(std::chrono::steady_clock::time_point waitEnds);

// For the event loop: the descriptors it reads.
[[nodiscard]] int signalFd();
[[nodiscard]] int signalPipe();
// Reads the signals that are there from the signalfd, without waiting.
struct SignalsTaken {
  bool interrupt = false;
  bool resized = false;
  bool continued = false;
};
SignalsTaken takeSignals();
// Empties the handlers' pipe, without waiting. It only wakes the loop: what was asked for is
// in endRequest and stopRequested.
void drainSignalPipe();
// The signal that asks the program to end, or 0. Once the loop has seen it, the program ends
// in order: the deadline then only gives the terminal back, and allows the printer its time.
[[nodiscard]] int endRequest();
void endingInOrder();
// A stop is asked for. The loop gives the terminal back, then takes the request: true once for
// every stop that the deadline has not carried out meanwhile, and the loop then stops the
// process itself. Until it is taken the deadline still runs, so a terminal that stalls the
// giving back cannot hold the stop up.
[[nodiscard]] bool stopRequested();
[[nodiscard]] bool takeStopRequest();
// Redirected input from a file, whose offset is set back to its first unused byte before a
// signal ends the process; set once at start.
void armInputRestore(int inputFd, const std::atomic<off_t>& unusedOffset);

// Ends the process by the signal, after its default action; does not return.
[[noreturn]] void endBySignal(int signal);

}  // namespace veldran::platform
