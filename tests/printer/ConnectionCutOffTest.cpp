// The cut-off on socket pairs of the test's own. The far end never says a word, so nothing
// but the cut-off makes the near end readable: a socket that was shut down reads its end at
// once. Signals sent to this one-threaded process by itself are handled before kill returns.

#include "platform/linux/ConnectionCutOff.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace veldran::platform {
namespace {

using namespace std::chrono_literals;
using Clock = ConnectionCutOff::Clock;

struct SocketPair {
  int near = -1;
  int far = -1;
  SocketPair() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    near = ends[0];
    far = ends[1];
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  ~SocketPair() {
    close(near);
    close(far);
  }
};

// Whether fd was shut down within the time given (against a hang only). The cut-off's own
// signal interrupts the wait.
bool cutWithin(int fd, std::chrono::milliseconds bound) {
  const auto giveUp = Clock::now() + bound;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
    pollfd shutDown{fd, POLLIN | POLLRDHUP, 0};
    const int ready = poll(&shutDown, 1, static_cast<int>(std::max(left.count(), 0L)));
    if (ready == 1) return (shutDown.revents & (POLLRDHUP | POLLHUP)) != 0;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool cutNow(int fd) {
  return cutWithin(fd, 0ms);
}

constexpr auto bound = 10s;

TEST(ConnectionCutOff, CutsTheConnectionAtItsDeadline) {
  const SocketPair pair;
  ConnectionCutOff cutOff;
  const auto armedAt = Clock::now();
  ASSERT_TRUE(cutOff.arm(pair.near, armedAt + 100ms));
  EXPECT_FALSE(cutNow(pair.near));
  EXPECT_TRUE(cutWithin(pair.near, bound));
  EXPECT_GE(Clock::now() - armedAt, 100ms);
  EXPECT_TRUE(cutOff.cutOff());
}

// SIGURG is anybody's to send, with any value: the cut-off acts on its own expiry only, and
// the code it interrupted finds errno as it left it.
TEST(ConnectionCutOff, TakesNoOtherSignalForItsExpiry) {
  const SocketPair pair;
  ConnectionCutOff cutOff;
  ASSERT_TRUE(cutOff.arm(pair.near, Clock::now() + 60s));
  errno = EDOM;
  ASSERT_EQ(kill(getpid(), SIGURG), 0);
  for (int value = -1; value < 64; ++value) {
    for (const int code : {SI_QUEUE, SI_TIMER}) {
      siginfo_t forged{};
      forged.si_signo = SIGURG;
      forged.si_code = code;
      forged.si_pid = getpid();
      forged.si_uid = getuid();
      forged.si_value.sival_int = value;
      errno = EDOM;
      ASSERT_EQ(syscall(SYS_rt_sigqueueinfo, getpid(), SIGURG, &forged), 0) << std::strerror(errno);
      EXPECT_EQ(errno, EDOM);
    }
  }
  EXPECT_FALSE(cutNow(pair.near));
  EXPECT_FALSE(cutOff.cutOff());
  // Its own expiry still cuts.
  ASSERT_TRUE(cutOff.arm(pair.near, Clock::now() + 50ms));
  EXPECT_TRUE(cutWithin(pair.near, bound));
}

// Two at once: each keeps its own deadline, and disarming one leaves the other armed.
TEST(ConnectionCutOff, TwoAtOnceEachKeepItsOwnDeadline) {
  const SocketPair first;
  const SocketPair second;
  ConnectionCutOff early;
  ASSERT_TRUE(early.arm(first.near, Clock::now() + 100ms));
  {
    ConnectionCutOff late;
    ASSERT_TRUE(late.arm(second.near, Clock::now() + 60s));
    late.disarm();
  }
  EXPECT_TRUE(cutWithin(first.near, bound));
  EXPECT_TRUE(early.cutOff());
  EXPECT_FALSE(cutNow(second.near));

  // The later-armed one with the earlier deadline does not take the other's away.
  const SocketPair third;
  const SocketPair fourth;
  ConnectionCutOff longer;
  ConnectionCutOff shorter;
  ASSERT_TRUE(longer.arm(third.near, Clock::now() + 300ms));
  ASSERT_TRUE(shorter.arm(fourth.near, Clock::now() + 50ms));
  EXPECT_TRUE(cutWithin(fourth.near, bound));
  EXPECT_TRUE(cutWithin(third.near, bound));
  EXPECT_TRUE(longer.cutOff());
  EXPECT_TRUE(shorter.cutOff());
}

// A library that closes its connection and connects again within one request, before the
// deadline or after a cut: whatever descriptor the connection has when the cut-off strikes is
// shut down, until the cut-off is disarmed.
TEST(ConnectionCutOff, CutsEveryConnectionTheRequestUses) {
  std::atomic<int> current{-1};
  const ConnectionCutOff::Connection connection{
      [](const void* fd) { return static_cast<const std::atomic<int>*>(fd)->load(); }, &current};
  const SocketPair first;
  const SocketPair second;
  const SocketPair third;
  current = first.near;
  ConnectionCutOff cutOff;
  ASSERT_TRUE(cutOff.arm(connection, Clock::now() + 100ms));
  current = second.near;  // connected anew before the deadline
  EXPECT_TRUE(cutWithin(second.near, bound));
  EXPECT_FALSE(cutNow(first.near));
  current = third.near;  // and again after the cut
  EXPECT_TRUE(cutWithin(third.near, bound));
  EXPECT_TRUE(cutOff.cutOff());

  // Disarmed when the call returns: later connections are the server's to keep.
  cutOff.disarm();
  const SocketPair fourth;
  current = fourth.near;
  errno = 0;
  EXPECT_FALSE(cutWithin(fourth.near, 200ms)) << std::strerror(errno);
  EXPECT_TRUE(cutOff.cutOff()) << "the cut is still told after the call";
}

// A request cut off before it was sent makes the library connect again, under the same
// descriptor, and send it anew: that connection is cut as well, until the call returns.
TEST(ConnectionCutOff, CutsAConnectionMadeAgainAfterTheCut) {
  const SocketPair first;
  const SocketPair second;
  ConnectionCutOff cutOff;
  ASSERT_TRUE(cutOff.arm(first.near, Clock::now() + 50ms));
  ASSERT_TRUE(cutWithin(first.near, bound));
  const int again = dup(second.near);  // the new connection, where the old one was
  ASSERT_EQ(dup2(again, first.near), first.near);
  close(again);
  EXPECT_TRUE(cutWithin(second.near, bound));
  EXPECT_TRUE(cutOff.cutOff());
}

// Blocked or ignored, as a parent may leave it, the cut-off's signal still comes.
TEST(ConnectionCutOff, CutsWhateverWasLeftBlockedOrIgnored) {
  const auto expectCut = [](const char* left) {
    const SocketPair pair;
    ConnectionCutOff cutOff;
    ASSERT_TRUE(cutOff.arm(pair.near, Clock::now() + 50ms)) << left;
    EXPECT_TRUE(cutWithin(pair.near, bound)) << left;
  };
  sigset_t urgent;
  sigemptyset(&urgent);
  sigaddset(&urgent, SIGURG);
  sigset_t before;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &urgent, &before), 0);
  expectCut("blocked");
  sigprocmask(SIG_SETMASK, &before, nullptr);
  struct sigaction previous {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGURG, &ignore, &previous), 0);
  expectCut("ignored");
  sigaction(SIGURG, &previous, nullptr);
}

}  // namespace
}  // namespace veldran::platform
