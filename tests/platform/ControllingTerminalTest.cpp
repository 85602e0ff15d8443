// Which files are the controlling terminal: the kernel's tty_nr read from a stat line, and the
// real device behind a descriptor compared with it, in a process whose session a
// pseudo-terminal controls.

#include "platform/linux/ControllingTerminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/ChildExit.h"
#include "support/Pty.h"

namespace veldran::platform {
namespace {

using namespace std::chrono_literals;

struct StatLineCase {
  const char* name;
  std::string line;
  std::optional<dev_t> terminal;
  friend void PrintTo(const StatLineCase& c, std::ostream* out) { *out << c.name; }
};

class StatLine : public ::testing::TestWithParam<StatLineCase> {};

TEST_P(StatLine, GivesTheTerminalOfItsTtyField) {
  EXPECT_EQ(terminalOfStatLine(GetParam().line), GetParam().terminal);
}

// tty_nr as the kernel prints it: major in bits 8 to 15, minor in bits 0 to 7 and 20 to 31.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatLine,
    ::testing::Values(StatLineCase{"PseudoTerminal",
                                   "4242 (veldran) S 4200 4242 4200 34819 4242 4194560 1",
                                   makedev(136, 3)},
                      StatLineCase{"VirtualConsole", "1 (sh) S 0 1 1 1025 1 0", makedev(4, 1)},
                      StatLineCase{"LargeMinor", "7 (x) R 1 7 7 1083436 7 0", makedev(136, 300)},
                      StatLineCase{"MinorWithTheTopBitSet", "7 (x) R 1 7 7 -2147448832 7 0",
                                   makedev(136, 0x80000)},
                      StatLineCase{"NameWithSpacesAndParentheses",
                                   "9 (a) b (c) ) S 1 9 9 34816 9 0", makedev(136, 0)},
                      StatLineCase{"NoTerminal", "9 (daemon) S 1 9 9 0 -1 0", std::nullopt},
                      StatLineCase{"CutShort", "9 (daemon) S 1 9", std::nullopt},
                      StatLineCase{"NotANumber", "9 (daemon) S 1 9 9 x1 -1 0", std::nullopt},
                      StatLineCase{"NoName", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct stat characterDevice(dev_t device) {
  struct stat file {};
  file.st_mode = S_IFCHR | 0620;
  file.st_rdev = device;
  return file;
}

TEST(ControllingTerminal, IsItsOwnDeviceOrTheNameThatStandsForIt) {
  const dev_t controlling = makedev(136, 3);
  EXPECT_TRUE(isControllingTerminal(characterDevice(controlling), controlling));
  EXPECT_TRUE(isControllingTerminal(characterDevice(makedev(5, 0)), controlling));
  EXPECT_FALSE(isControllingTerminal(characterDevice(makedev(136, 4)), controlling));
  EXPECT_FALSE(isControllingTerminal(characterDevice(makedev(5, 1)), controlling));
  // No controlling terminal: /dev/tty stands for nothing.
  EXPECT_FALSE(isControllingTerminal(characterDevice(makedev(5, 0)), std::nullopt));
  EXPECT_FALSE(isControllingTerminal(characterDevice(controlling), std::nullopt));
  // A block device or a file never is, whatever its device field holds.
  struct stat block = characterDevice(controlling);
  block.st_mode = S_IFBLK | 0660;
  EXPECT_FALSE(isControllingTerminal(block, controlling));
  struct stat regular = characterDevice(controlling);
  regular.st_mode = S_IFREG | 0644;
  EXPECT_FALSE(isControllingTerminal(regular, controlling));
}

// In a session of its own that one pseudo-terminal controls, the descriptors of that terminal
// (by its own name and as /dev/tty) are the controlling terminal; another pseudo-terminal,
// a pipe and a file are not. The child reports what is wrong through its exit code.
TEST(ControllingTerminal, IsTheTerminalThatControlsTheSession) {
  const pty::PseudoTerminal controlling = pty::openPseudoTerminal(25, 80);
  const pty::PseudoTerminal other = pty::openPseudoTerminal(25, 80);
  ASSERT_GE(controlling.slave, 0);
  ASSERT_GE(other.slave, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pty::startSession(controlling.slave);
    struct stat own {};
    fstat(controlling.slave, &own);
    if (controllingTerminal() != own.st_rdev) _exit(1);
    if (!isControllingTerminal(controlling.slave)) _exit(2);
    const int alias = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (alias < 0 || !isControllingTerminal(alias)) _exit(3);
    if (isControllingTerminal(other.slave)) _exit(4);
    int ends[2];
    if (pipe(ends) != 0 || isControllingTerminal(ends[0])) _exit(5);
    const int file = open("/proc/self/stat", O_RDONLY);
    if (file < 0 || isControllingTerminal(file)) _exit(6);
    _exit(0);
  }
  const std::optional<int> status = testing::exitStatusWithin(child, 10s);
  ASSERT_TRUE(status.has_value()) << "the child did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "check " << WEXITSTATUS(*status) << " failed";
  for (const int fd : {controlling.master, controlling.slave, other.master, other.slave}) close(fd);
}

TEST(ControllingTerminal, IsNothingInASessionWithoutOne) {
  const pty::PseudoTerminal terminal = pty::openPseudoTerminal(25, 80);
  ASSERT_GE(terminal.slave, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pty::startSession(-1);
    if (controllingTerminal().has_value()) _exit(1);
    if (isControllingTerminal(terminal.slave)) _exit(2);
    _exit(0);
  }
  const std::optional<int> status = testing::exitStatusWithin(child, 10s);
  ASSERT_TRUE(status.has_value()) << "the child did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "check " << WEXITSTATUS(*status) << " failed";
  close(terminal.master);
  close(terminal.slave);
}

}  // namespace
}  // namespace veldran::platform
