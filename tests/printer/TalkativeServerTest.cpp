// Print servers that never stop answering: one that answers a byte at a time, never quiet long
// enough for the client's own timeout, and one that floods an answer without end. Either is a
// "Device timeout" at the reply limit, counted over the whole exchange. The server is a loopback
// port of the test's own; the printer runs in a child process, so that a printer that hangs
// fails the test instead of holding it.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>

#include "PrinterMachine.h"
#include "platform/linux/CupsPrinter.h"

namespace veldran::platform {
namespace {

using testing::ScopedEnvironment;
namespace message = console::message;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Talk : bool { Trickle, Flood };

// Takes connections on a loopback port, reads each request's head and answers it with a
// status line and header lines that never end: a byte every 100 ms, or as fast as they go.
class TalkativeServer {
 public:
  explicit TalkativeServer(Talk talk) : talk_(talk) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 8), 0);
    EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  TalkativeServer(const TalkativeServer&) = delete;
  TalkativeServer& operator=(const TalkativeServer&) = delete;
  ~TalkativeServer() {
    done_ = true;
    thread_.join();
    close(listener_);
  }

  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    while (!done_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      if (readRequestHead(connection)) talkTo(connection);
      close(connection);
    }
  }

  bool readRequestHead(int connection) const {
    std::string head;
    while (!done_ && head.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{connection, POLLIN, 0};
      if (poll(&readable, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) return false;
      head.append(buffer, static_cast<std::size_t>(count));
    }
    return !done_;
  }

  // Until the client goes away or the test ends.
  void talkTo(int connection) const {
    if (!send(connection, "HTTP/1.1 200 OK\r\n")) return;
    constexpr std::string_view line = "X-More-To-Say: and more\r\n";
    while (!done_) {
      if (talk_ == Talk::Flood) {
        if (!send(connection, line)) return;
        continue;
      }
      for (const char byte : line) {
        if (done_ || !send(connection, std::string_view(&byte, 1))) return;
        std::this_thread::sleep_for(100ms);
      }
    }
  }

  bool send(int connection, std::string_view bytes) const {
    while (!bytes.empty() && !done_) {
      pollfd writable{connection, POLLOUT, 0};
      if (poll(&writable, 1, 20) <= 0) continue;
      const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return bytes.empty();
  }

  Talk talk_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// What the echo's switching on reports, from a child process; nothing when it did not end.
std::optional<int> echoSwitchedOnIn(const TalkativeServer& server) {
  ScopedEnvironment environment;
  environment.set("CUPS_SERVER", server.address().c_str());
  environment.set("LPDEST", "talkative");
  const pid_t child = fork();
  if (child == 0) {
    CupsPrinter printer(CupsPrinter::Limits{1000ms, 1000ms});
    _exit(printer.begin() & 0xFF);
  }
  const auto giveUp = Clock::now() + 30s;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) != child) {
    if (Clock::now() >= giveUp) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class TalkativeServerTest : public ::testing::TestWithParam<Talk> {};

TEST_P(TalkativeServerTest, IsADeviceTimeoutAtTheReplyLimit) {
  const TalkativeServer server(GetParam());
  const std::optional<int> reported = echoSwitchedOnIn(server);
  ASSERT_TRUE(reported.has_value()) << "the printer was still waiting after 30 s";
  EXPECT_EQ(*reported, message::deviceTimeout & 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Servers, TalkativeServerTest,
                         ::testing::Values(Talk::Trickle, Talk::Flood), [](const auto& info) {
                           return info.param == Talk::Trickle ? "Trickle" : "Flood";
                         });

}  // namespace
}  // namespace veldran::platform
