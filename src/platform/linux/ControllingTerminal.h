#pragma once
// Which descriptors and paths are the controlling terminal itself. Only the terminal that
// controls the program's session is the console; any other terminal, named by a redirection
// or as the printer, is a device like the rest. The kernel's record of the controlling
// terminal (tty_nr in /proc/self/stat) is compared with the real device behind a descriptor:
// /dev/tty reports a device of its own that stands for whichever terminal controls the caller,
// not that terminal's number, and isatty() is true of every terminal alike.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string_view>

namespace veldran::platform {

// The terminal in the tty_nr field of a /proc/<pid>/stat line; nothing when the line names
// none or cannot be read.
std::optional<dev_t> terminalOfStatLine(std::string_view line);
// The controlling terminal of this process; nothing when it has none.
std::optional<dev_t> controllingTerminal();
// The same for start-up, which must not take a terminal for another device only because the
// system could not tell for want of descriptors or memory: that ends the start with a line on
// standard error.
std::optional<dev_t> controllingTerminalAtStart();

// Whether a file is the given controlling terminal: its own device, or /dev/tty while there
// is a controlling terminal for that name to stand for.
bool isControllingTerminal(const struct stat& file, std::optional<dev_t> controlling);
// The same for an open descriptor and for this process's controlling terminal.
bool isControllingTerminal(int fd);
bool isControllingTerminal(int fd, std::optional<dev_t> controlling);

// For a program started in the background that needs its terminal: waits, stopped as every
// job that touches its terminal from the background is stopped, until the job is brought to
// the foreground. True once it is in the foreground; false when it cannot be stopped (its
// process group is orphaned: the terminal refuses it with EIO), or the terminal fails.
bool waitUntilForeground(int terminalFd);

}  // namespace veldran::platform
