// Prints what a virtual console's keyboard and its terminal are set to, one line each, so that
// two prints can be compared: the keyboard's mode, meta mode and lock state, the terminal's
// settings, every entry of every keymap the console has and every function key's string. The
// keymap and the strings belong to the whole console, not to one terminal. With --flush it
// first throws away the keys typed on the terminal that nobody has read.

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void printTerminalSettings(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    std::printf("termios unreadable\n");
    return;
  }
  std::printf("termios %x %x %x %x", settings.c_iflag, settings.c_oflag, settings.c_cflag,
              settings.c_lflag);
  for (const cc_t character : settings.c_cc) std::printf(" %x", character);
  std::printf("\n");
}

void printKeyboardModes(int fd) {
  int mode = -1;
  char meta = -1;
  char leds = -1;
  ioctl(fd, KDGKBMODE, &mode);
  ioctl(fd, KDGKBMETA, &meta);
  ioctl(fd, KDGKBLED, &leds);
  int display = -1;
  ioctl(fd, KDGETMODE, &display);
  std::printf("keyboard mode %d meta %d locks %d display %d\n", mode, meta, leds, display);
}

void printKeymaps(int fd) {
  for (int table = 0; table < MAX_NR_KEYMAPS; ++table) {
    kbentry entry{static_cast<unsigned char>(table), 0, 0};
    if (ioctl(fd, KDGKBENT, &entry) != 0 || entry.kb_value == K_NOSUCHMAP) continue;
    std::printf("keymap %d:", table);
    for (int key = 0; key < NR_KEYS; ++key) {
      entry.kb_index = static_cast<unsigned char>(key);
      if (ioctl(fd, KDGKBENT, &entry) != 0) entry.kb_value = 0xffff;
      std::printf(" %x", entry.kb_value);
    }
    std::printf("\n");
  }
}

void printFunctionStrings(int fd) {
  for (int function = 0; function < MAX_NR_FUNC; ++function) {
    kbsentry entry{};
    entry.kb_func = static_cast<unsigned char>(function);
    if (ioctl(fd, KDGKBSENT, &entry) != 0) continue;
    std::printf("string %d:", function);
    for (const unsigned char* byte = entry.kb_string; *byte != 0; ++byte) {
      std::printf(" %x", *byte);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool flush = argc == 3 && std::strcmp(argv[1], "--flush") == 0;
  if (argc != 2 && !flush) {
    std::fprintf(stderr, "usage: %s [--flush] /dev/ttyN\n", argv[0]);
    return 2;
  }
  const char* path = argv[argc - 1];
  const int fd = open(path, O_RDONLY | O_NOCTTY);
  if (fd < 0) {
    std::perror(path);
    return 1;
  }
  if (flush) tcflush(fd, TCIFLUSH);
  printKeyboardModes(fd);
  printTerminalSettings(fd);
  printKeymaps(fd);
  printFunctionStrings(fd);
  return 0;
}
