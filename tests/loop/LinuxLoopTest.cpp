// The Linux event loop on a pseudo-terminal, with real signals: keys typed while the console
// draws reach it within the drawing, a break (a key or SIGINT) during a read of a pipe acts at
// once, and the signals that end or stop the program give the terminal back while the console
// is blocked writing to a terminal that stopped reading.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "console/Console.h"
#include "platform/linux/EventLoop.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/SignalSources.h"
#include "platform/linux/Signals.h"
#include "platform/linux/StandardStreams.h"
#include "platform/linux/Terminal.h"
#include "support/ChildExit.h"
#include "support/FakeDevices.h"
#include "support/Pty.h"

namespace veldran {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const platform::TerminalCapabilities plainColors{platform::ColorMode::Ansi16, false};
// The host's clock where a test's terminal and loop keep real time.
const platform::SystemClock realClock;

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

bool isRaw(int fd) {
  termios now{};
  return tcgetattr(fd, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0;
}

// The terminal's side, on a thread of its own: takes in everything the program writes,
// answers its start-up queries, and types keys once the program has written drawnBytes after
// its start.
class TerminalSide {
 public:
  TerminalSide(int master, std::string keys, std::size_t drawnBytes)
      : master_(master), keys_(std::move(keys)), drawnBytes_(drawnBytes) {
    thread_ = std::thread([this] { run(); });
  }
  TerminalSide(const TerminalSide&) = delete;
  TerminalSide& operator=(const TerminalSide&) = delete;
  ~TerminalSide() {
    done_ = true;
    thread_.join();
  }

 private:
  void run() {
    std::string transcript;
    std::size_t answeredAt = std::string::npos;
    bool typed = false;
    while (!done_) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 5) <= 0) continue;
      char buffer[4096];
      const ssize_t count = read(master_, buffer, sizeof buffer);
      if (count <= 0) continue;
      transcript.append(buffer, static_cast<std::size_t>(count));
      if (answeredAt == std::string::npos && transcript.find("\x1b[c") != std::string::npos) {
        answeredAt = transcript.size();
        pty::writeAll(master_, "\x1b[1;1R\x1b[?62;22c");
      }
      if (!typed && answeredAt != std::string::npos &&
          transcript.size() - answeredAt >= drawnBytes_) {
        typed = true;
        pty::writeAll(master_, keys_);
      }
    }
  }

  int master_;
  std::string keys_;
  std::size_t drawnBytes_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class LinuxLoop : public ::testing::Test {
 protected:
  // The signals a parent may leave ignored start from their defaults, as in a program started
  // from an interactive shell, so that tests run in the background of a script still get them.
  static void SetUpTestSuite() {
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) std::signal(signal, SIG_DFL);
    ASSERT_EQ(platform::setUpSignals(), "");
  }
};

TEST_F(LinuxLoop, KeysTypedWhileTheConsoleDrawsArriveDuringTheDrawingInOrder) {
  const pty::PseudoTerminal pty = pty::openPseudoTerminal(25, 80);
  ASSERT_GE(pty.slave, 0);
  std::string polled;
  {
    platform::Terminal terminal(dup(pty.slave), plainColors, realClock);
    platform::SignalSources signals(&terminal);
    platform::EventLoop events(realClock, {&signals.endings, &signals.signals, &terminal});
    testing::FakeSystem system;
    testing::ScriptedInput input;
    testing::CapturingOutput output;
    testing::FakePrinter printer;
    testing::RecordingNotices notices;
    console::Console console({system, terminal, events, input, output, printer, notices});
    // Plain characters, and an escape sequence (Up) that the drawing's looks may split.
    const TerminalSide side(pty.master, "ab\x1b[Ac", 20'000);
    try {
      console.startProgram("VELDRAN ", [&] {
        const auto giveUp = Clock::now() + 20s;
        for (int step = 1; polled.size() < 5 && Clock::now() < giveUp; ++step) {
          console.beginStep(static_cast<console::StepNumber>(step % 1000));
          console.setColors({static_cast<std::uint8_t>(step % 16), 1, 1});
          console.writeLine("Drawing without a wait, keys come in at the frames");
          polled += console.KeyPoll().view();
        }
        console.endProgram();
      });
    } catch (const testing::ProgramExit&) {
    }
  }
  EXPECT_EQ(polled, std::string("ab\0\x48", 4) + "c");
  close(pty.master);
  close(pty.slave);
}

// The terminal as the signals see it: the size it has now, and each size shown.
struct SizedTerminal final : platform::SignalledTerminal {
  void resized() override { shown.push_back(size); }
  void suspend() override {}
  void resume() override {}
  int size = 0;
  std::vector<int> shown;
};

// A storm of resizes, one a millisecond for a tenth of a second, on the loop's clock (here the
// test's own): the first is shown at once, then one a 60 Hz frame, each in the size the
// terminal has by then, and the last size is shown when the storm is over.
TEST_F(LinuxLoop, AStormOfResizesIsShownOnceAFrameAndTheLastSizeWins) {
  SizedTerminal terminal;
  platform::LoopSignals signals(&terminal);
  std::vector<console::KeyEvent> keys;
  console::EventWait::Found found;
  const Clock::time_point start{};
  std::vector<Clock::time_point> shownAt;
  const auto look = [&](Clock::time_point now, bool readable) {
    const std::size_t before = terminal.shown.size();
    const auto after = signals.take(readable, now, keys, found);
    if (terminal.shown.size() > before) shownAt.push_back(now);
    EXPECT_EQ(after == platform::EventSource::After::EndTheWaitAtOnce,
              terminal.shown.size() > before);
  };
  constexpr int storm = 100;
  for (int at = 0; at <= storm; ++at) {
    terminal.size = at;
    ASSERT_EQ(raise(SIGWINCH), 0);
    look(start + std::chrono::milliseconds(at), true);
  }
  const std::optional<Clock::time_point> due = signals.readiness({}).heldUntil;
  ASSERT_TRUE(due.has_value()) << "the storm's last size is never shown";
  look(*due, false);

  EXPECT_EQ(terminal.shown, (std::vector<int>{0, 17, 34, 51, 68, 85, storm}));
  for (std::size_t i = 1; i < shownAt.size(); ++i) {
    EXPECT_GE(shownAt[i] - shownAt[i - 1], platform::LoopSignals::resizeFrame) << "repaint " << i;
  }
  EXPECT_EQ(signals.readiness({}).heldUntil, std::nullopt);
  EXPECT_TRUE(keys.empty());
}

// A clock a hundred hours ahead of the system's, standing still.
struct AheadClock final : platform::HostClock {
  [[nodiscard]] Clock::time_point now() const override { return Clock::now() + 100h; }
};

// The loop keeps the console's time on the host's clock: its now is the clock's, and a wait
// until the clock's present time has passed its deadline at once. On the system's clock the
// same wait would last a hundred hours, so it runs in a child, which must end within seconds.
TEST(HostClock, TheLoopsWaitsAreMeasuredOnTheHostsClock) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const AheadClock clock;
    platform::NoKeyboard keyboard;
    platform::EventLoop events(clock, {&keyboard});
    if (events.now() < Clock::now() + 99h) _exit(2);
    std::vector<console::KeyEvent> keys;
    const auto found = events.wait(clock.now(), console::EventWait::Input::KeysOnly, keys);
    _exit(found.deadlinePassed && found.keyboardGone && keys.empty() ? 0 : 1);
  }
  const std::optional<int> status = testing::exitStatusWithin(child, 10s);
  ASSERT_TRUE(status.has_value()) << "the wait went by the system's clock";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// The console on a real terminal and event loop, reading redirected standard input from
// inputFd; what it writes goes to output, and its ending comes back to the test.
struct RedirectedReading {
  RedirectedReading(int terminalFd, int inputFd, testing::CapturingOutput& output)
      : terminal(terminalFd, plainColors, realClock),
        input(inputFd),
        signals(&terminal),
        events(realClock, {&signals.endings, &signals.signals, &terminal, &input}),
        console({system, terminal, events, input, output, printer, notices}) {
    system.inputIsConsole = false;
    system.outputIsConsole = false;
  }
  void run(const std::function<void()>& script) {
    try {
      console.startProgram("VELDRAN ", script);
    } catch (const testing::ProgramExit&) {
    }
  }

  platform::Terminal terminal;
  platform::StandardInput input;
  platform::SignalSources signals;
  platform::EventLoop events;
  testing::FakeSystem system;
  testing::FakePrinter printer;
  testing::RecordingNotices notices;
  console::Console console;
};

// The break comes as the terminal's break chord (Ctrl+\) or as SIGINT; the pipe never gets a
// byte, so only the loop's wait can have noticed it.
class BreakDuringARead : public LinuxLoop, public ::testing::WithParamInterface<bool> {};

TEST_P(BreakDuringARead, EndsTheReadAndTheProgramAtOnce) {
  const bool bySignal = GetParam();
  const pty::PseudoTerminal pty = pty::openPseudoTerminal(25, 80);
  ASSERT_GE(pty.slave, 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  testing::CapturingOutput output;
  console::MessageCode failure = 0;
  {
    RedirectedReading reading(dup(pty.slave), pipeEnds[0], output);
    console::Console& console = reading.console;
    const TerminalSide side(pty.master, bySignal ? "" : "\x1c", 0);
    std::thread breaker;
    if (bySignal) {
      breaker = std::thread([] {
        std::this_thread::sleep_for(50ms);
        kill(getpid(), SIGINT);
      });
    }
    reading.run([&] {
      for (console::StepNumber step = 1; step < 10; ++step) {
        console.beginStep(step);
        console.writeLine("Choose a, b or c:");
        console.KeyPoll();
      }
      ADD_FAILURE() << "the break did not end the program";
    });
    if (breaker.joinable()) breaker.join();
    failure = console.failureCode();
  }
  EXPECT_EQ(failure, console::message::breakNotice);
  EXPECT_EQ(output.bytes, "Choose a, b or c:\r\n*Break*");
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(pty.master);
  close(pty.slave);
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakDuringARead, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BySignal" : "ByKey"; });

// Input that never runs dry: `yes` writing into a pipe, or /dev/zero. The console never has to
// wait for a byte, so only its looks once a frame can notice the break; it must end the
// endless reading at the next step.
struct EndlessInput {
  const char* name;
  bool fromYes;   // otherwise /dev/zero
  bool bySignal;  // otherwise the break chord typed on the terminal (Ctrl+backslash)
  friend void PrintTo(const EndlessInput& c, std::ostream* out) { *out << c.name; }
};

class BreakDuringEndlessInput : public LinuxLoop,
                                public ::testing::WithParamInterface<EndlessInput> {};

// The read end of a pipe that `yes` keeps full; the child is ended with the test.
struct YesPipe {
  int readEnd = -1;
  pid_t writer = -1;
  YesPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    writer = fork();
    if (writer == 0) {
      dup2(ends[1], STDOUT_FILENO);
      execlp("yes", "yes", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    readEnd = ends[0];
  }
  YesPipe(const YesPipe&) = delete;
  YesPipe& operator=(const YesPipe&) = delete;
  ~YesPipe() {
    if (readEnd >= 0) close(readEnd);
    if (writer > 0) {
      kill(writer, SIGTERM);
      waitpid(writer, nullptr, 0);
    }
  }
};

TEST_P(BreakDuringEndlessInput, EndsTheReadingAtTheNextStep) {
  const EndlessInput source = GetParam();
  const pty::PseudoTerminal pty = pty::openPseudoTerminal(25, 80);
  ASSERT_GE(pty.slave, 0);
  std::optional<YesPipe> yes;
  int inputFd = -1;
  if (source.fromYes) {
    yes.emplace();
    inputFd = yes->readEnd;
  } else {
    inputFd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  }
  ASSERT_GE(inputFd, 0);
  testing::CapturingOutput output;
  console::MessageCode failure = 0;
  {
    RedirectedReading reading(dup(pty.slave), inputFd, output);
    console::Console& console = reading.console;
    const TerminalSide side(pty.master, "", 0);
    reading.run([&] {
      console.beginStep(1);
      console.writeLine("Choose a, b or c:");
      const auto giveUp = Clock::now() + 20s;
      // The break is given once the reading is well under way.
      for (long polls = 0; Clock::now() < giveUp; ++polls) {
        if (polls == 100'000) {
          if (source.bySignal) {
            kill(getpid(), SIGINT);
          } else {
            pty::writeAll(pty.master, "\x1c");
          }
        }
        console.beginStep(2);
        console.KeyPoll();
      }
      ADD_FAILURE() << "the break did not end the endless reading";
    });
    failure = console.failureCode();
  }
  EXPECT_EQ(failure, console::message::breakNotice);
  EXPECT_EQ(output.bytes, "Choose a, b or c:\r\n*Break*");
  if (!source.fromYes) close(inputFd);
  close(pty.master);
  close(pty.slave);
}

INSTANTIATE_TEST_SUITE_P(Sources, BreakDuringEndlessInput,
                         ::testing::Values(EndlessInput{"YesByKey", true, false},
                                           EndlessInput{"YesBySignal", true, true},
                                           EndlessInput{"DevZeroByKey", false, false},
                                           EndlessInput{"DevZeroBySignal", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Signals while the console is blocked writing to a terminal that stopped reading. The
// console runs in a child process that draws for ever; the test never reads the terminal.

char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto giveUp = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The child: the console drawing on the terminal without end, never waiting.
[[noreturn]] void drawForEver(int terminalFd) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (!platform::setUpSignals().empty()) _exit(90);
  {
    platform::Terminal terminal(terminalFd, plainColors, realClock);
    platform::SignalSources signals(&terminal);
    platform::EventLoop events(realClock, {&signals.endings, &signals.signals, &terminal});
    // As the program's own: an ending in order that a signal asked for ends by that signal.
    platform::LinuxSystem system(true, true);
    system.beforeExit([] {
      if (const int signal = platform::endRequest(); signal != 0) platform::endBySignal(signal);
    });
    testing::ScriptedInput input;
    testing::CapturingOutput output;
    testing::FakePrinter printer;
    testing::RecordingNotices notices;
    console::Console console({system, terminal, events, input, output, printer, notices});
    try {
      console.startProgram("VELDRAN ", [&] {
        for (int step = 1;; ++step) {
          console.beginStep(static_cast<console::StepNumber>(step % 1000));
          console.setColors({static_cast<std::uint8_t>(step % 16), 1, 1});
          console.writeLine("The terminal stopped reading, and still the console draws");
        }
      });
    } catch (...) {
    }
  }
  _exit(91);
}

struct Stalled {
  pid_t pid = -1;
  pty::PseudoTerminal pty;
  termios before{};
};

// Starts the child and waits until its terminal is full and it sleeps in its write: the
// drawing never sleeps otherwise, once the start-up's wait for replies that never come (at
// most 200 ms) is over.
std::optional<Stalled> startStalled() {
  Stalled stalled;
  stalled.pty = pty::openPseudoTerminal(25, 80);
  if (stalled.pty.slave < 0 || tcgetattr(stalled.pty.slave, &stalled.before) != 0) return {};
  stalled.pid = fork();
  if (stalled.pid == 0) drawForEver(stalled.pty.slave);
  const auto started = Clock::now();
  int sleeping = 0;
  const bool full = waitUntil(
      [&] {
        const bool pastStart = Clock::now() - started > 500ms;
        sleeping = pastStart && processState(stalled.pid) == 'S' ? sleeping + 1 : 0;
        return sleeping >= 20;
      },
      20s);
  if (!full) {
    kill(stalled.pid, SIGKILL);
    waitpid(stalled.pid, nullptr, 0);
    return {};
  }
  return stalled;
}

std::optional<int> waitForStatus(pid_t pid, int options, std::chrono::milliseconds timeout) {
  std::optional<int> status;
  waitUntil(
      [&] {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG | options) == pid) status = raw;
        return status.has_value();
      },
      timeout);
  return status;
}

std::string drain(int master) {
  std::string bytes;
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 50) <= 0) return bytes;
    char buffer[4096];
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

// What gives the terminal back: the cursor placed, attributes reset, autowrap on, the cursor
// shown.
bool endsGivenBack(const std::string& bytes) {
  return bytes.ends_with("H\x1b[0m\x1b[?7h\x1b[?25h\r\n");
}

// The deadline is far shorter than this; the bound only keeps a hanging program from hanging
// the test.
constexpr auto signalTimeout = 10s;

class SignalWhileStalled : public ::testing::TestWithParam<int> {};

TEST_P(SignalWhileStalled, GivesTheTerminalBackAndEndsByTheSignal) {
  const int signal = GetParam();
  std::optional<Stalled> stalled = startStalled();
  ASSERT_TRUE(stalled) << "the child never stalled";
  kill(stalled->pid, signal);
  const std::optional<int> status = waitForStatus(stalled->pid, 0, signalTimeout);
  if (!status) {
    kill(stalled->pid, SIGKILL);
    waitpid(stalled->pid, nullptr, 0);
  }
  ASSERT_TRUE(status) << "still running after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << "status " << *status;
  termios after{};
  ASSERT_EQ(tcgetattr(stalled->pty.master, &after), 0);
  EXPECT_TRUE(sameSettings(stalled->before, after)) << "the terminal's modes were not given back";
  EXPECT_TRUE(endsGivenBack(drain(stalled->pty.master)));
  close(stalled->pty.master);
  close(stalled->pty.slave);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileStalled,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(StopWhileStalled, GivesTheTerminalBackForTheStopAndTakesItAgainAfterIt) {
  std::optional<Stalled> stalled = startStalled();
  ASSERT_TRUE(stalled) << "the child never stalled";
  kill(stalled->pid, SIGTSTP);
  const std::optional<int> stopped = waitForStatus(stalled->pid, WUNTRACED, signalTimeout);
  ASSERT_TRUE(stopped && WIFSTOPPED(*stopped)) << "not stopped";
  termios whileStopped{};
  ASSERT_EQ(tcgetattr(stalled->pty.master, &whileStopped), 0);
  EXPECT_TRUE(sameSettings(stalled->before, whileStopped));
  EXPECT_TRUE(endsGivenBack(drain(stalled->pty.master)));

  kill(stalled->pid, SIGCONT);
  EXPECT_TRUE(waitUntil([&] { return isRaw(stalled->pty.master); }, signalTimeout))
      << "the terminal was not taken again";
  kill(stalled->pid, SIGTERM);
  const std::optional<int> ended = waitForStatus(stalled->pid, 0, signalTimeout);
  if (!ended) {
    kill(stalled->pid, SIGKILL);
    waitpid(stalled->pid, nullptr, 0);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGTERM) << "status " << *ended;
  termios after{};
  ASSERT_EQ(tcgetattr(stalled->pty.master, &after), 0);
  EXPECT_TRUE(sameSettings(stalled->before, after));
  close(stalled->pty.master);
  close(stalled->pty.slave);
}

// --- The Linux host's one ending for a wait that fails: in a child with both standard streams
// redirected to files and no controlling terminal, the script takes two bytes of input and
// draws until a frame's look fails. Everything drawn reaches the file, the input is left at
// its first unused byte, the host's line goes to standard error, and the status is 1. The
// wait fails as a poll over more descriptors than the limit allows does (the fault tests
// lower the limit on the real program; the sanitizers' runtimes cannot run under it).

// The host's event loop, until the script says that every wait fails.
class FailingWait final : public console::EventWait {
 public:
  explicit FailingWait(console::EventWait& host) : host_(host) {}
  bool fail = false;
  Found wait(Deadline deadline, Input input, std::vector<console::KeyEvent>& keys) override {
    if (!fail) return host_.wait(deadline, input, keys);
    return {.waitFailed = {"waiting for input", EINVAL}};
  }
  [[nodiscard]] Clock::time_point now() const override { return host_.now(); }

 private:
  console::EventWait& host_;
};

int temporaryFile(std::string_view contents) {
  char path[] = "/tmp/veldran-loop-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  unlink(path);
  if (write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
    return -1;
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string fileText(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t count = pread(fd, buffer, sizeof buffer, at);
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
    at += count;
  }
}

[[noreturn]] void drawUntilTheWaitFails(int input, int output, int error,
                                        std::atomic<int>& linesDrawn) {
  setsid();  // no controlling terminal, so none is taken
  if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(error, STDERR_FILENO) < 0) {
    _exit(90);
  }
  platform::LinuxHost host(platform::LinuxHost::TakeTerminal::WhenAStreamIsIt);
  const console::ConsoleDevices hosts = host.devices();
  FailingWait events(hosts.events);
  console::Console console({
      .system = hosts.system,
      .display = hosts.display,
      .events = events,
      .standardInput = hosts.standardInput,
      .standardOutput = hosts.standardOutput,
      .printer = hosts.printer,
      .notices = hosts.notices,
  });
  console.startProgram("VELDRAN ", [&] {
    console.beginStep(10);
    console.KeyPoll();
    console.KeyPoll();
    events.fail = true;
    for (;;) {
      console.writeLine("collected");
      linesDrawn.fetch_add(1);
    }
  });
  _exit(91);
}

TEST(FailedWait, TheHostEndsWithTheOutputWrittenTheInputGivenBackAndStatusOne) {
  const int input = temporaryFile("ab" + std::string(10'000, 'x'));
  const int output = temporaryFile("");
  const int error = temporaryFile("");
  ASSERT_TRUE(input >= 0 && output >= 0 && error >= 0);
  void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* linesDrawn = new (shared) std::atomic<int>(0);

  const pid_t pid = fork();
  if (pid == 0) drawUntilTheWaitFails(input, output, error, *linesDrawn);
  const std::optional<int> status = waitForStatus(pid, 0, signalTimeout);
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(status) << "still running: the failed wait did not end it";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  EXPECT_EQ(fileText(error), "veldran: waiting for input: Invalid argument\n");
  // The line during which the frame looked, and every one before it.
  const std::string written = fileText(output);
  const std::string_view line = "collected\r\n";
  std::size_t lines = 0;
  for (std::size_t at = written.find(line); at != std::string::npos;
       at = written.find(line, at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(linesDrawn->load()) + 1);
  EXPECT_EQ(written.size(), lines * line.size());
  EXPECT_EQ(lseek(input, 0, SEEK_CUR), 2) << "the unused input was not given back";
  munmap(shared, sizeof(std::atomic<int>));
  close(input);
  close(output);
  close(error);
}

}  // namespace
}  // namespace veldran
