#pragma once
// A bound on a whole exchange with a server, however the server behaves. A client library's
// own timeouts only count while the server is silent: one that answers a byte at a time, or
// floods an answer that never ends, would hold the program for ever. Armed with a deadline,
// the cut-off shuts the connection down when the deadline passes, from a timer's signal
// (SIGURG, whose default is to be ignored, so that a late one is harmless); whatever the
// library is reading or writing then fails at once. One connection at a time, one thread.

#include <chrono>

namespace veldran::platform {

class ConnectionCutOff {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionCutOff() = default;
  ConnectionCutOff(const ConnectionCutOff&) = delete;
  ConnectionCutOff& operator=(const ConnectionCutOff&) = delete;
  ~ConnectionCutOff() { disarm(); }

  // Cuts the connection on fd off at deadline, replacing any deadline armed before. False when
  // no timer could be had: the library's own timeouts are all there is then.
  bool arm(int fd, Clock::time_point deadline);
  // Before the connection is closed: its descriptor may be reused at once.
  void disarm();
  // Whether the connection armed here was cut off since it was armed.
  [[nodiscard]] bool cutOff() const;

 private:
  bool armed_ = false;
};

}  // namespace veldran::platform
