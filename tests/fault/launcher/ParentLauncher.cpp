// A parent that leaves the program signals blocked or ignored, as a shell, nohup, or a
// program that forgets its own mask before exec does: it sets the mask and the dispositions
// it is told, then becomes the program (exec, so the process stays the same).
//
//   parent_launcher [block=N | ignore=N]... -- program [argument]...

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool applySetting(std::string_view setting, sigset_t& blocked) {
  const std::size_t equals = setting.find('=');
  if (equals == std::string_view::npos) return false;
  const int signal = std::atoi(setting.data() + equals + 1);
  if (signal <= 0 || signal >= NSIG) return false;
  const std::string_view what = setting.substr(0, equals);
  if (what == "block") return sigaddset(&blocked, signal) == 0;
  if (what == "ignore") return std::signal(signal, SIG_IGN) != SIG_ERR;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t blocked;
  sigemptyset(&blocked);
  int first = 1;
  for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
    if (!applySetting(argv[first], blocked)) {
      std::fprintf(stderr, "parent_launcher: cannot apply %s\n", argv[first]);
      return 125;
    }
  }
  if (first + 1 >= argc) {
    std::fputs("usage: parent_launcher [block=N | ignore=N]... -- program [argument]...\n", stderr);
    return 125;
  }
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  execv(argv[first + 1], argv + first + 1);
  std::perror("parent_launcher: exec");
  return 127;
}
