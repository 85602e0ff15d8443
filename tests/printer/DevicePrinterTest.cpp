#include "platform/linux/DevicePrinter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "PrinterMachine.h"
#include "support/ChildExit.h"

namespace veldran::platform {
namespace {

using console::MessageCode;
using testing::PrinterMachine;
using testing::realClock;
using testing::TemporaryFolder;
namespace message = console::message;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A pseudo-terminal: its terminal side is the printer, and the test can hang it up.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    std::array<char, 64> name{};
    EXPECT_EQ(ptsname_r(master_, name.data(), name.size()), 0);
    terminalPath_ = name.data();
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() { hangUp(); }
  [[nodiscard]] const std::string& terminalPath() const { return terminalPath_; }
  void hangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string terminalPath_;
};

TEST(DevicePrinter, ErrorNumbersMeanTheirFailures) {
  struct Case {
    int error;
    MessageCode expected;
  };
  for (const Case& c : {
           Case{ENOENT, message::deviceUnavailable},
           Case{ENXIO, message::deviceUnavailable},
           Case{ENODEV, message::deviceUnavailable},
           Case{EACCES, message::permissionDenied},
           Case{EPERM, message::permissionDenied},
           Case{EROFS, message::permissionDenied},
           Case{ENOSPC, message::outOfPaper},
           Case{EAGAIN, message::deviceTimeout},
           Case{EIO, message::deviceIoError},
           Case{EPIPE, message::deviceIoError},
           Case{EISDIR, message::deviceIoError},
       }) {
    SCOPED_TRACE(std::strerror(c.error));
    EXPECT_EQ(deviceFailure(c.error), c.expected);
  }
}

// Devices that fail, for real: the first character written after the echo was switched on
// ends the program with the failure's report.
TEST(DevicePrinter, EveryFailureEndsTheProgramWithItsReport) {
  const TemporaryFolder folder;
  const fs::path fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    MessageCode expected;
  };
  console::StepNumber step = 300;
  for (const Case& c : {
           Case{"/dev/full", message::outOfPaper},                          // ENOSPC
           Case{fifo.string(), message::deviceUnavailable},                 // ENXIO: nobody reads
           Case{(folder / "absent").string(), message::deviceUnavailable},  // ENOENT
           Case{"dev/full", message::deviceUnavailable},                    // not a path from /
           Case{"", message::deviceUnavailable},
       }) {
    SCOPED_TRACE(c.path);
    DevicePrinter printer(c.path, realClock);
    testing::expectEchoFailure(printer, c.expected, step);
    step = static_cast<console::StepNumber>(step + 10);
  }
}

// A terminal hung up after the echo was switched on: EIO at the first character.
TEST(DevicePrinter, AHungUpTerminalIsADeviceIoError) {
  for (const bool consoleOutput : {true, false}) {
    PseudoTerminal terminal;
    DevicePrinter printer(terminal.terminalPath(), realClock);
    testing::expectEchoFailureIn(consoleOutput, printer, message::deviceIoError, 400,
                                 [&] { terminal.hangUp(); });
  }
}

// A device the user may not write to. Root may write to any file, so under root the look is
// taken by a child process that has given its rights up.
TEST(DevicePrinter, ADeviceTheUserMayNotWriteToIsPermissionDenied) {
  const TemporaryFolder folder;
  const fs::path readOnly = folder / "read-only";
  std::ofstream(readOnly) << "";
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(folder / "", fs::perms::owner_all | fs::perms::others_exec);
  if (geteuid() != 0) {
    DevicePrinter printer(readOnly.string(), realClock);
    testing::expectEchoFailure(printer, message::permissionDenied, 500);
    return;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    DevicePrinter printer(readOnly.string(), realClock);
    _exit(printer.begin() == message::permissionDenied ? 0 : 1);
  }
  const std::optional<int> status = testing::exitStatusWithin(child, 10s);
  ASSERT_TRUE(status.has_value()) << "the child did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A reader that stops reading: the device takes nothing more, and the deadline ends the wait.
// One that keeps reading gets everything, however slowly it reads.
TEST(DevicePrinter, ADeviceThatTakesNothingWithinTheDeadlineIsATimeout) {
  const TemporaryFolder folder;
  const fs::path fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string text(1 << 20, 'x');  // more than the pipe holds
  {
    DevicePrinter printer(fifo.string(), realClock, 200ms);
    ASSERT_EQ(printer.begin(), message::none);
    EXPECT_EQ(printer.write(text), message::deviceTimeout);
    printer.end();
  }
  std::array<char, 65536> drain{};
  while (read(reader, drain.data(), drain.size()) > 0) {
  }
  {
    DevicePrinter printer(fifo.string(), realClock, 2000ms);
    ASSERT_EQ(printer.begin(), message::none);
    std::string received;
    // Bounded, so that a write that never comes fails the test instead of holding it.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    std::thread slowReader([&] {
      std::array<char, 4096> buffer{};
      while (received.size() < text.size() && std::chrono::steady_clock::now() < giveUp) {
        const ssize_t count = read(reader, buffer.data(), buffer.size());
        if (count > 0) {
          received.append(buffer.data(), static_cast<std::size_t>(count));
        } else {
          std::this_thread::sleep_for(1ms);
        }
      }
    });
    EXPECT_EQ(printer.write(text), message::none);
    slowReader.join();
    EXPECT_EQ(printer.end(), message::none);
    EXPECT_EQ(received, text);
  }
  close(reader);
}

// A plain file standing in for the printer collects every echo, after what it held before.
TEST(DevicePrinter, AFileCollectsEveryEcho) {
  const TemporaryFolder folder;
  const fs::path file = folder / "printer";
  std::ofstream(file) << "kept\r\n";
  DevicePrinter printer(file.string(), realClock);
  PrinterMachine machine(printer);
  machine.run([&] {
    machine.console.writeLine("before");
    machine.switchEcho(10);
    machine.console.writeText("Your score:");
    machine.console.writeNumberLine(12.5F);
    machine.switchEcho(20);
    machine.console.writeLine("between");
    machine.switchEcho(30);
    machine.console.writeLine("\xB0\xB1\xB2");
    machine.console.endProgram();
  });
  EXPECT_EQ(machine.console.failureCode(), message::none);
  EXPECT_EQ(readFile(file), "kept\r\nYour score: 12.5 \r\n\xB0\xB1\xB2\r\n");
}

}  // namespace
}  // namespace veldran::platform
