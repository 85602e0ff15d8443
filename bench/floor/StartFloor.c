/* The start-up floor: the least a program can do to put the quiz's first screen on the
 * terminal, in C with no streams and no threads, so that what its start costs is the
 * pseudo-terminal's and the process's own. It reads the same file of screens as the floor
 * program (each a 4-byte length in host order, then that many bytes), writes the first at
 * once, and each byte read writes the next; after the last one it ends. */

#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

static char screens[1 << 20];

static int writeAll(const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written <= 0) return 0;
    bytes += written;
    length -= (size_t)written;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int file = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (file < 0) return 1;
  size_t size = 0;
  ssize_t got = 0;
  while (size < sizeof screens && (got = read(file, screens + size, sizeof screens - size)) > 0) {
    size += (size_t)got;
  }
  close(file);
  /* Raw, as any program that draws a screen sets its terminal: the bytes go out unchanged
   * and each key comes as it is typed. */
  struct termios original;
  const int terminal = tcgetattr(STDIN_FILENO, &original) == 0;
  if (terminal) {
    struct termios raw = original;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  size_t at = 0;
  while (at + sizeof(uint32_t) <= size) {
    uint32_t length = 0;
    for (size_t i = 0; i < sizeof length; ++i) ((char*)&length)[i] = screens[at + i];
    at += sizeof length;
    if (length > size - at || !writeAll(screens + at, length)) break;
    at += length;
    char key = 0;
    if (at < size && read(STDIN_FILENO, &key, 1) != 1) break;
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &original);
  return 0;
}
