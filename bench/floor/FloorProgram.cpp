// The least a program can do to show the quiz: it holds every screen's bytes ready, and for
// each key it reads one byte and writes the next screen in one write. The benchmarks measure
// it in the same pseudo-terminal, the same way, as the floor for the quiz's own figures.
//
// Its argument names a file of screens, each a 4-byte length in host order followed by that
// many bytes. The first screen is written at once; each byte read writes the next one; after
// the last one the program ends. With --hop before it, a second thread reads the keys and
// hands each one to the main thread, which writes, the way the quiz's key watcher hands keys
// over (an atomic counter waited on and notified): the floor plus one thread hop.

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> readScreens(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> screens;
  std::uint32_t length = 0;
  while (file.read(reinterpret_cast<char*>(&length), sizeof length)) {
    std::string bytes(length, '\0');
    if (!file.read(bytes.data(), length)) break;
    screens.push_back(std::move(bytes));
  }
  return screens;
}

void writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

bool readKey() {
  char key = 0;
  ssize_t got = 0;
  do {
    got = read(STDIN_FILENO, &key, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1;
}

void writeForEachKey(const std::vector<std::string>& screens) {
  for (std::size_t next = 1; next < screens.size() && readKey(); ++next) writeAll(screens[next]);
}

void writeForEachHandedKey(const std::vector<std::string>& screens) {
  // The count of keys read, with the top bit set once the keys have ended; the writer sleeps
  // until it moves.
  constexpr std::uint32_t endedBit = 0x80000000U;
  std::atomic<std::uint32_t> keys{0};
  std::thread reader([&] {
    for (std::size_t next = 1; next < screens.size() && readKey(); ++next) {
      keys.fetch_add(1, std::memory_order_release);
      keys.notify_one();
    }
    keys.fetch_or(endedBit, std::memory_order_release);
    keys.notify_one();
  });
  std::uint32_t written = 0;
  for (std::size_t next = 1; next < screens.size(); ++next) {
    std::uint32_t count = keys.load(std::memory_order_acquire);
    while ((count & ~endedBit) <= written && (count & endedBit) == 0) {
      keys.wait(count, std::memory_order_acquire);
      count = keys.load(std::memory_order_acquire);
    }
    if ((count & ~endedBit) <= written) break;
    ++written;
    writeAll(screens[next]);
  }
  reader.join();
}

}  // namespace

int main(int argc, char** argv) {
  const bool hop = argc == 3 && std::string_view(argv[1]) == "--hop";
  if (argc != 2 && !hop) {
    std::fprintf(stderr, "usage: %s [--hop] SCREENS\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> screens = readScreens(argv[argc - 1]);
  if (screens.empty()) return 1;

  termios original{};
  const bool terminal = tcgetattr(STDIN_FILENO, &original) == 0;
  if (terminal) {
    termios raw = original;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  writeAll(screens.front());
  if (hop) {
    writeForEachHandedKey(screens);
  } else {
    writeForEachKey(screens);
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &original);
  return 0;
}
