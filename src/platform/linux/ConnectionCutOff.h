#pragma once
// A bound on a request to a server, however the server behaves. A client library's own
// timeouts only count while the server is silent: one that answers a byte at a time, or
// floods an answer that never ends, would hold the program for ever. Armed with a deadline
// for the length of a call into the library, the cut-off shuts the connection down when the
// deadline passes, from a timer's signal (SIGURG, whose default is to be ignored, so that a
// late one is harmless); whatever the library is reading or writing then fails at once.
//
// The library may close a connection and open another within one request: the cut-off asks
// the connection for its descriptor when it strikes, and strikes again every few milliseconds
// after the deadline until it is disarmed, so that a connection opened late is cut as well.
// Each cut-off has a timer of its own; it acts on that timer's expiry only, never on a SIGURG
// that somebody else sent. One thread.

#include <chrono>

namespace veldran::platform {

class ConnectionCutOff {
 public:
  using Clock = std::chrono::steady_clock;

  // Where a connection is now. The descriptor is asked for from the cut-off's signal handler:
  // it may only read, with async-signal-safe calls (-1: no connection now).
  struct Connection {
    int (*descriptor)(const void* context) = nullptr;
    const void* context = nullptr;
  };

  ConnectionCutOff() = default;
  ConnectionCutOff(const ConnectionCutOff&) = delete;
  ConnectionCutOff& operator=(const ConnectionCutOff&) = delete;
  ~ConnectionCutOff();

  // Cuts the connection off at deadline, replacing any deadline armed before. False when no
  // timer could be had: the library's own timeouts are all there is then.
  bool arm(Connection connection, Clock::time_point deadline);
  // A connection that keeps the one descriptor.
  bool arm(int fd, Clock::time_point deadline);
  // As soon as the call returns, and before the connection is closed: its descriptor may be
  // reused at once.
  void disarm();
  // Whether the connection was cut off since the cut-off was last armed.
  [[nodiscard]] bool cutOff() const;

 private:
  int slot_ = -1;
  bool armed_ = false;
};

}  // namespace veldran::platform
