#pragma once
// The standard printer as the printing system offers it: the user's default print destination,
// found the way CUPS finds it (LPDEST, then PRINTER, then the user's and the server's default).
// A spooler prints whole jobs, so everything echoed between switching the echo on and switching
// it off becomes one raw job, sent as it is written and finished when the echo ends.
// The printing system's library is loaded when the echo is first switched on (CupsLibrary.h);
// without it the printer is unavailable, as it is without a print server.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Devices.h"
#include "platform/linux/HostClock.h"

namespace veldran::platform {

struct CupsLibrary;

class CupsPrinter final : public console::Printer {
 public:
  struct Limits {
    // How long the print server may take to connect and to answer one request.
    std::chrono::milliseconds reply{5000};
    // How long the end of the echo may take: finishing its job and waiting for it to be
    // printed.
    std::chrono::milliseconds jobDone{5000};
  };

  // Finds the printing system's library: nullptr when there is none to be had.
  using LibraryLoader = const CupsLibrary* (*)();

  // Its limits are kept on clock.
  explicit CupsPrinter(const HostClock& clock);
  CupsPrinter(const HostClock& clock, Limits limits);
  // The library as load finds it, instead of this machine's (cupsLibrary()).
  CupsPrinter(const HostClock& clock, Limits limits, LibraryLoader load);
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;
  ~CupsPrinter() override;

  // Checks that the destination is there and ready; no job is made yet.
  console::MessageCode begin() override;
  // The first character checks the destination again and starts the job; the rest is buffered
  // into it.
  console::MessageCode write(std::string_view bytes) override;
  // Finishes the job and waits a bounded time for the printer to take it.
  console::MessageCode end() override;

 private:
  struct Session;

  bool libraryLoaded();
  console::MessageCode startJob();
  console::MessageCode sendPending();
  console::MessageCode finishJob();
  console::MessageCode awaitJob(HostClock::Clock::time_point deadline);
  void abandonJob(std::optional<HostClock::Clock::time_point> latest = std::nullopt);

  const HostClock& clock_;
  Limits limits_;
  LibraryLoader load_;
  const CupsLibrary* cups_ = nullptr;
  std::unique_ptr<Session> session_;
  std::string pending_;
  bool jobStarted_ = false;
  console::MessageCode failure_ = console::message::none;
};

// What the printer's state says about taking a job: 0 when it can, else the failure.
// state is printer-state (3 idle, 4 processing, 5 stopped); reasons are printer-state-reasons.
console::MessageCode printerStateFailure(int state, bool acceptingJobs,
                                         const std::vector<std::string>& reasons);

// The failure for an IPP status code that refused a request (0 for a successful one).
console::MessageCode ippRequestFailure(int status);

}  // namespace veldran::platform
