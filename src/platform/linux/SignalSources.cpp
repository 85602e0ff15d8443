#include "platform/linux/SignalSources.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "platform/linux/Signals.h"

namespace veldran::platform {
namespace {

// An interrupt signal is the break key.
constexpr console::KeyEvent breakKey{console::PcKey::Break, false, true, false, std::nullopt};

}  // namespace

EventSource::Readiness EndingRequests::readiness(Input /*input*/) const {
  return {.fd = signalPipe(), .holdsEvents = false, .heldUntil = std::nullopt};
}

// The requests are read from their flags whatever the pipe says: a wait that failed still
// takes an ending asked for.
EventSource::After EndingRequests::take(bool readable, Clock::time_point /*now*/,
                                        std::vector<console::KeyEvent>& /*keys*/, Found& found) {
  if (readable) drainSignalPipe();
  if (endRequest() != 0) {
    endingInOrder();
    found.endAsked = true;
    return After::EndTheWaitAtOnce;
  }
  if (stopRequested()) stopInOrder();
  return After::GoOn;
}

// Gives the terminal back, keeping the keys typed before the stop, and stops, unless the
// deadline has done both meanwhile. The continue that ends the stop comes through the
// signalfd and takes the terminal again.
void EndingRequests::stopInOrder() {
  if (terminal_ != nullptr) terminal_->suspend();
  if (takeStopRequest()) kill(getpid(), SIGSTOP);
}

EventSource::Readiness LoopSignals::readiness(Input /*input*/) const {
  return {.fd = signalFd(), .heldUntil = resizeDue_};
}

EventSource::After LoopSignals::take(bool readable, Clock::time_point now,
                                     std::vector<console::KeyEvent>& keys, Found& /*found*/) {
  SignalsTaken taken;
  if (readable) taken = takeSignals();
  if (taken.interrupt) keys.push_back(breakKey);
  if (terminal_ != nullptr && taken.resized && !resizeDue_) {
    resizeDue_ = lastResizeShown_ ? std::max(now, *lastResizeShown_ + resizeFrame) : now;
  }
  if (taken.continued) {
    if (terminal_ != nullptr) terminal_->resume();
    return After::EndTheWaitAtOnce;
  }
  if (resizeDue_ && now >= *resizeDue_) {
    resizeDue_.reset();
    lastResizeShown_ = now;
    terminal_->resized();
    return After::EndTheWaitAtOnce;
  }
  return taken.interrupt ? After::EndTheWait : After::GoOn;
}

}  // namespace veldran::platform
