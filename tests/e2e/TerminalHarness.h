#pragma once
// Runs a program in a pseudo-terminal whose other end is a real terminal emulator (libvterm),
// and lets a test type keys, send signals, resize the terminal and read back what the
// emulator shows: characters, colours, attributes, the cursor, the modes the program left on,
// the terminal settings and the exit status.
//
// Everything is single-threaded: the program's output reaches the emulator only while the
// test waits (waitUntil, waitForText, waitForExit, ...), and the emulator's own answers (to
// the cursor position and device attribute queries a program sends at start) go back to the
// program from inside those waits, as a terminal would answer.
//
// Rows and columns are counted from 1, as the console counts them.
//
//   TerminalSession session({.executable = path, .size = {30, 100},
//                            .environment = {{"TERM", "xterm-256color"}}});
//   ASSERT_TRUE(session.waitForText(20, 1, "Choose a, b or c:"));
//   session.type("c");
//   session.sendSignal(SIGTERM);
//   ASSERT_EQ(session.waitForExit(), ...);
//   EXPECT_THAT(termiosDifferences(session.settingsAtStart(), session.settingsNow()), IsEmpty());
//
// QuizScreens.h builds on it with what the quiz itself should show.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/Pty.h"
#include "support/PtySession.h"

namespace veldran::e2e {

using namespace std::chrono_literals;

// Long enough for a sanitized build on a busy machine; a wait that runs out is a failure, so
// no test ever measures how long anything took.
inline constexpr std::chrono::milliseconds defaultTimeout = 10s;

struct TerminalSize {
  int rows = 25;
  int columns = 80;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// A colour as the emulator keeps it for a cell: its default colour, an entry of its palette,
// or an exact red, green and blue.
struct TermColor {
  enum class Kind : std::uint8_t { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = 0;                              // Indexed
  std::uint8_t red = 0, green = 0, blue = 0;  // Rgb

  static TermColor defaultColor() { return {}; }
  static TermColor indexed(int index) { return {Kind::Indexed, index, 0, 0, 0}; }
  static TermColor rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return {Kind::Rgb, 0, red, green, blue};
  }
  friend bool operator==(const TermColor&, const TermColor&) = default;
};
std::ostream& operator<<(std::ostream& out, const TermColor& color);

struct ScreenCell {
  char32_t character = U' ';  // an erased cell reads as a space
  TermColor foreground;
  TermColor background;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool underline = false;
};
std::ostream& operator<<(std::ostream& out, const ScreenCell& cell);

struct CursorState {
  int row = 1;
  int column = 1;
  bool visible = true;
};

// The pen the emulator writes new text with: what "attributes reset" looks like.
struct PenState {
  TermColor foreground;
  TermColor background;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool underline = false;
  [[nodiscard]] bool isReset() const;
};
std::ostream& operator<<(std::ostream& out, const PenState& pen);

using pty::ExitStatus;
using pty::termiosDifferences;

// An environment variable for the program: set to a value, or removed.
using EnvironmentSetting = pty::EnvironmentSetting;

struct LaunchOptions {
  std::string executable;
  std::vector<std::string> arguments;
  TerminalSize size;
  // Applied over the test's own environment, from which TERM, COLORTERM, NO_COLOR, TERMINFO
  // and TERMINFO_DIRS are removed first, so that only what a test names reaches the program.
  std::vector<EnvironmentSetting> environment;
  // Standard input from this file instead of the terminal; the terminal stays the program's
  // controlling terminal.
  std::optional<std::string> standardInputFile;
  // Standard output into a pipe the harness reads (standardOutput()), not the terminal.
  bool captureStandardOutput = false;
  // Standard error goes to a pipe by default, so that a sanitizer report neither lands on
  // the screen under test nor gets lost (standardError()).
  bool standardErrorToTerminal = false;
  // What the terminal shows before the program starts, as a shell left it (the cursor ends
  // where these bytes leave it).
  std::string shownBefore;
};

// How a session is set up beyond what LaunchOptions says: where every stream goes, where the
// program is placed, and who answers its queries.
struct SessionSetup {
  pty::Launch launch;
  // The emulator answers the program's queries, as a terminal does; otherwise launch.replies
  // say what the terminal answers.
  bool emulatorAnswers = true;
  // How long a wait waits when not told.
  std::chrono::milliseconds timeout = defaultTimeout;
  // What the terminal shows before the program starts.
  std::string shownBefore;
};

// The setup of a session for the program: the terminal's variables taken out of the test's
// environment and the given ones applied, its streams on the terminal.
SessionSetup sessionSetup(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::vector<EnvironmentSetting>& environment, TerminalSize size);

// One program in one pseudo-terminal, read back through the emulator. The destructor kills a
// program still running.
class TerminalSession {
 public:
  explicit TerminalSession(LaunchOptions options);
  explicit TerminalSession(SessionSetup setup);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  using Timeout = std::optional<std::chrono::milliseconds>;

  // --- Driving the program.
  // Bytes as the keyboard sends them: "a", "\x1b[A", "\x1c" (Ctrl+\).
  void type(std::string_view bytes) { session_.type(bytes); }
  // On the other terminal of pty::InputSource::OtherTerminal.
  void typeOnOtherTerminal(std::string_view bytes) { session_.typeOnOtherTerminal(bytes); }
  // To the program; for the jobs to its whole process group, as the terminal's Ctrl+Z would.
  void sendSignal(int signal) { session_.sendSignal(signal); }
  // For a pty::Placement::BackgroundJob: the shell makes it the terminal's foreground job and
  // continues it.
  void bringToForeground() { session_.bringToForeground(); }
  // Closes the terminal's side: the program's side hangs up.
  void hangUp() { session_.hangUp(); }
  // Writes to the terminal as another program on it would (a shell while this one is
  // stopped): through the terminal's own side, so the bytes reach the emulator like the
  // program's, and the transcript too.
  void writeAsAnotherProgram(std::string_view bytes) { session_.writeAsAnotherProgram(bytes); }
  // Changes the terminal's settings, as another program on it may.
  void changeSettings(const termios& settings) { session_.changeSettings(settings); }
  // Resizes the emulator, then the pseudo-terminal; the kernel sends SIGWINCH to the
  // terminal's foreground process group.
  void resize(TerminalSize size);
  // Lowers a limit of the running program, as `prlimit --pid` does. False when it failed.
  bool lowerLimit(int resource, rlim_t value) { return session_.lowerLimit(resource, value); }
  // The terminal stops taking in the program's output, so that its writes block; and takes it
  // in again.
  void stopReading() { session_.stopReading(); }
  void readAgain() { session_.readAgain(); }

  // --- Waiting. Each takes in the program's output while it waits, and returns false (or
  // nothing) when the time runs out or the program has ended without the condition.
  bool waitUntil(const std::function<bool()>& condition, Timeout timeout = std::nullopt);
  // Text at a place on the screen, compared as UTF-8.
  bool waitForText(int row, int column, std::string_view wanted, Timeout timeout = std::nullopt);
  // Text anywhere on a row.
  bool waitForTextInRow(int row, std::string_view wanted, Timeout timeout = std::nullopt);
  // Until the program (or, for the jobs, the shell after the program) has ended and all it
  // wrote has been shown. For the jobs, the program's own status, as the shell saw it.
  std::optional<ExitStatus> waitForExit(Timeout timeout = std::nullopt);
  // Takes in whatever output is there right now without waiting for more.
  void takeOutput() { session_.takeOutput(); }
  // Called with every piece of the program's output as it is read, before the emulator acts
  // on it and before the session answers a query in it: a terminal of the test's own that
  // sends something just before it takes in what the program wrote (transcript() holds it).
  std::function<void(std::string_view)> beforeTakingIn;

  // --- What the emulator shows.
  [[nodiscard]] TerminalSize size() const { return size_; }
  [[nodiscard]] ScreenCell cell(int row, int column) const;
  // The characters of a row (or of part of it) as UTF-8, erased cells as spaces.
  [[nodiscard]] std::string rowText(int row) const;
  [[nodiscard]] std::string text(int row, int column, int length) const;
  // The whole screen, one line per row: for failure messages.
  [[nodiscard]] std::string screenDump() const;
  [[nodiscard]] CursorState cursor() const;
  [[nodiscard]] PenState pen() const;
  // The last setting of a DEC private mode (7 autowrap, 25 cursor visible) the program sent;
  // nothing when it never set it. The emulator's starting state is autowrap and cursor on.
  [[nodiscard]] std::optional<bool> privateMode(int mode) const;
  [[nodiscard]] bool autowrap() const { return privateMode(7).value_or(true); }
  // Pushes of the keyboard protocol (ESC [ > flags u) not yet popped (ESC [ < n u).
  [[nodiscard]] int keyboardProtocolDepth() const { return keyboardDepth_; }
  // How many rows the emulator has scrolled off its top since the start or the last reset.
  [[nodiscard]] int rowsScrolledOff() const { return rowsScrolledOff_; }
  void resetScrollCount() { rowsScrolledOff_ = 0; }
  // The text of every row scrolled off the top, oldest first, trailing blanks dropped: the
  // terminal's scrollback.
  [[nodiscard]] const std::vector<std::string>& scrollback() const { return scrollback_; }

  // --- The terminal itself.
  // The pseudo-terminal's settings as the harness set them before the program started.
  [[nodiscard]] const termios& settingsAtStart() const { return session_.settingsAtStart(); }
  // Its settings now (read through the master side: on Linux that reaches the terminal's own
  // settings, also after the program has closed its side).
  [[nodiscard]] termios settingsNow() const { return session_.settingsNow(); }
  // With pty::Launch::shellAfterwards: what the shell would read now.
  [[nodiscard]] std::string leftForTheShell() { return session_.leftForTheShell(); }
  // What is not as a program that has ended (or stopped) must leave the terminal: settings
  // as at the start, cursor shown, autowrap on, attributes reset, keyboard protocol popped.
  [[nodiscard]] std::vector<std::string> givenBackProblems() const;

  // --- Records.
  // Every byte that reached the emulator, in order: the program's output (and whatever
  // writeAsAnotherProgram wrote).
  [[nodiscard]] const std::string& transcript() const { return session_.transcript(); }
  [[nodiscard]] const std::string& standardOutput() const { return session_.pipeRead(); }
  [[nodiscard]] const std::string& standardError() const { return session_.standardError(); }
  // What the pipe's reader took before it went, for pty::OutputTarget::Pipe.
  [[nodiscard]] const std::string& pipeRead() const { return session_.pipeRead(); }
  // What reached the other terminal of pty::OutputTarget::OtherTerminal, byte for byte.
  [[nodiscard]] const std::string& otherTerminalRead() const {
    return session_.otherTerminalRead();
  }
  [[nodiscard]] int queriesSeen() const { return session_.queriesSeen(); }
  [[nodiscard]] bool questionsAsked() const { return session_.questionsAsked(); }
  [[nodiscard]] pid_t pid() const { return session_.pid(); }
  // The program's process: for the jobs the shell's child, once the shell has started it.
  [[nodiscard]] pid_t programPid() const { return session_.programPid(); }
  [[nodiscard]] std::optional<ExitStatus> exitStatus() const { return session_.exitStatus(); }

 private:
  struct Emulator;

  void answer(std::string_view bytes);
  void feed(std::string_view bytes);
  void trackModes(std::string_view bytes);
  void trackSequence(char final);
  [[nodiscard]] std::chrono::milliseconds orDefault(Timeout timeout) const {
    return timeout.value_or(defaultTimeout_);
  }

  std::unique_ptr<Emulator> emulator_;
  TerminalSize size_;
  std::chrono::milliseconds defaultTimeout_;
  int rowsScrolledOff_ = 0;
  std::vector<std::string> scrollback_;
  bool emulatorAnswers_ = true;
  pty::Session session_;

  // The DEC private mode and keyboard protocol tracker's parse state, kept across reads.
  enum class ParseState : std::uint8_t { Ground, Escape, ControlSequence };
  ParseState parseState_ = ParseState::Ground;
  std::string sequence_;
  std::vector<std::pair<int, bool>> privateModes_;
  int keyboardDepth_ = 0;
};

// A program run with no terminal at all: a session of its own without a controlling
// terminal, standard input from a file, standard output and error into pipes.
struct DetachedRun {
  ExitStatus status;
  std::string standardOutput;
  std::string standardError;
};
struct DetachedOptions {
  std::string executable;
  std::vector<std::string> arguments;
  std::vector<EnvironmentSetting> environment;
  std::string standardInputFile;
};
// Empty when the program did not end within the timeout (it is killed then).
std::optional<DetachedRun> runDetached(const DetachedOptions& options,
                                       std::chrono::milliseconds timeout = defaultTimeout);

// A file that is removed when it goes out of scope.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string_view contents);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// UTF-8 of one character.
std::string utf8(char32_t character);

}  // namespace veldran::e2e
