#pragma once
// Print servers on a loopback port of the test's own that never stop answering: one that
// answers a byte at a time, never quiet long enough for a client's own timeout, and one that
// floods an answer without end. The third answers its first requests in full, each on a
// connection it closes after the answer, as a server that keeps no connection open does, and
// trickles on every connection after them: a client that connects again within one request
// meets the trickle on a connection of its own making.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace veldran::testing {

enum class Talk { Trickle, Flood, AnswerThenTrickle };

// The destination every answer in full describes: an idle printer that takes jobs.
inline constexpr std::string_view talkativeDestination = "talkative";

class TalkativeServer {
 public:
  // fullAnswers: for AnswerThenTrickle, how many requests are answered in full.
  explicit TalkativeServer(Talk talk, int fullAnswers = 0)
      : talk_(talk), fullAnswersLeft_(talk == Talk::AnswerThenTrickle ? fullAnswers : 0) {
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
    // Until the thread has started and waits, it may allocate at any moment (forkWhileQuiet).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started_ && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(started_) << "the server's thread did not start within 10 s";
  }
  TalkativeServer(const TalkativeServer&) = delete;
  TalkativeServer& operator=(const TalkativeServer&) = delete;
  ~TalkativeServer() {
    done_ = true;
    thread_.join();
    close(listener_);
  }

  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] int connections() const { return connections_; }

  // fork() while the server's thread waits for a connection, allocating nothing: a child
  // made while it allocates finds the allocator's lock taken for good, and hangs at its first
  // allocation of that size (seen under AddressSanitizer). Only the calling thread goes on in
  // the child.
  [[nodiscard]] pid_t forkWhileQuiet() const {
    const std::lock_guard quiet(busy_);
    return fork();
  }

 private:
  // The thread holds busy_ but while it waits for a connection; its first wait happens before
  // it counts as started, so that nothing the thread does for the first time falls outside.
  void serve() {
    std::unique_lock busy(busy_);
    pollfd first{listener_, POLLIN, 0};
    poll(&first, 1, 0);
    started_ = true;
    while (!done_) {
      pollfd waiting{listener_, POLLIN, 0};
      busy.unlock();
      const int ready = poll(&waiting, 1, 20);
      busy.lock();
      if (ready <= 0) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ++connections_;
      std::string request;
      if (readRequest(connection, request)) {
        if (fullAnswersLeft_ > 0) {
          --fullAnswersLeft_;
          send(connection, fullAnswer(request));
        } else {
          talkTo(connection);
        }
      }
      close(connection);
    }
  }

  // The head, and the body its length names.
  bool readRequest(int connection, std::string& request) const {
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    while (!done_ && (headEnd == std::string::npos || request.size() < wanted)) {
      pollfd readable{connection, POLLIN, 0};
      if (poll(&readable, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) return false;
      request.append(buffer, static_cast<std::size_t>(count));
      if (headEnd == std::string::npos &&
          (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
        wanted = headEnd + 4 + contentLength(request.substr(0, headEnd));
      }
    }
    return !done_;
  }

  static std::size_t contentLength(const std::string& head) {
    constexpr std::string_view name = "Content-Length:";
    const std::size_t at = head.find(name);
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + name.size(), nullptr, 10);
  }

  // A successful answer to whatever was asked, with the attributes of an idle printer that
  // takes jobs, and the connection closed after it.
  [[nodiscard]] std::string fullAnswer(const std::string& request) const {
    const std::size_t body = request.find("\r\n\r\n") + 4;
    std::string ipp = {'\x02', '\x00', '\x00', '\x00'};
    ipp += body + 8 <= request.size() ? request.substr(body + 4, 4) : std::string(4, '\x01');
    ipp += '\x01';
    attribute(ipp, '\x47', "attributes-charset", "utf-8");
    attribute(ipp, '\x48', "attributes-natural-language", "en");
    ipp += '\x04';
    const std::string uri = "ipp://" + address() + "/printers/" + std::string(talkativeDestination);
    attribute(ipp, '\x45', "printer-uri-supported", uri);
    attribute(ipp, '\x42', "printer-name", talkativeDestination);
    attribute(ipp, '\x23', "printer-state", std::string{'\x00', '\x00', '\x00', '\x03'});
    attribute(ipp, '\x22', "printer-is-accepting-jobs", std::string{'\x01'});
    attribute(ipp, '\x44', "printer-state-reasons", "none");
    ipp += '\x03';
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(ipp.size()) + "\r\n\r\n" + ipp;
  }

  static void attribute(std::string& ipp, char tag, std::string_view name, std::string_view value) {
    ipp += tag;
    bigEndian16(ipp, name.size());
    ipp += name;
    bigEndian16(ipp, value.size());
    ipp += value;
  }

  static void bigEndian16(std::string& out, std::size_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
  }

  // A status line and header lines that never end, until the client goes away or the test
  // ends.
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
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
  int fullAnswersLeft_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> started_{false};
  // Held by the server's thread whenever it may allocate (forkWhileQuiet).
  mutable std::mutex busy_;
  std::thread thread_;
};

}  // namespace veldran::testing
