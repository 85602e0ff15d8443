#include "platform/linux/CupsPrinter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <span>
#include <thread>

#include "platform/linux/ConnectionCutOff.h"
#include "platform/linux/CupsLibrary.h"

namespace veldran::platform {

using console::MessageCode;
namespace message = console::message;
using Clock = HostClock::Clock;

namespace {

constexpr const char* jobTitle = "VELDRAN";
constexpr const char* documentName = "printer echo";
// Characters gathered before they go to the server: the echo comes a piece at a time, and a
// request per piece would put the server's round trip into every write.
constexpr std::size_t sendThreshold = 4096;
constexpr auto firstPollDelay = std::chrono::milliseconds(20);
constexpr auto longestPollDelay = std::chrono::milliseconds(250);

// The quiz never asks anybody for a password: a server that wants one refuses the job.
const char* refusePassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                           const char* /*resource*/, void* /*data*/) {
  return nullptr;
}

// The client asks this whenever the server has been quiet for a while: a server is waited for
// until the reply limit of the step in hand has passed, however often the client retries. A
// server that keeps talking is never quiet for long: the connection's cut-off ends the step at
// the same limit.
constexpr auto quietSlice = std::chrono::milliseconds(250);

// The deadline of the step in hand, on the host's clock.
struct ReplyWait {
  const HostClock* clock = nullptr;
  Clock::time_point deadline{};
};

int keepWaiting(http_t* /*http*/, void* wait) {
  const auto& reply = *static_cast<const ReplyWait*>(wait);
  return reply.clock->now() < reply.deadline ? 1 : 0;
}

// Connects to the print server the client is set up for (CUPS_SERVER, client.conf, the local
// scheduler). Settings of the libcups client are kept per thread, so the password rule is set
// again by every connection.
http_t* connectToServer(const CupsLibrary& cups, std::chrono::milliseconds reply, ReplyWait& wait) {
  cups.cupsSetPasswordCB2(refusePassword, nullptr);
  wait.deadline = wait.clock->now() + reply;
  http_t* http =
      cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                        cups.cupsEncryption(), 1, static_cast<int>(reply.count()), nullptr);
  if (http != nullptr) {
    cups.httpSetTimeout(http, std::chrono::duration<double>(std::min(reply, quietSlice)).count(),
                        keepWaiting, &wait);
  }
  return http;
}

// A connection of the library, as the cut-off finds it when it strikes. The library's
// httpGetFd only reads the descriptor out of the connection, which makes it fit for the
// cut-off's signal handler.
struct LibraryConnection {
  const CupsLibrary* cups = nullptr;
  http_t* http = nullptr;
};

int currentDescriptor(const void* context) {
  const auto& connection = *static_cast<const LibraryConnection*>(context);
  return connection.http != nullptr ? connection.cups->httpGetFd(connection.http) : -1;
}

// One call into the library, ended at the deadline however the server talks, on whichever
// connections the library uses for it. The cut-off is disarmed as soon as the call returns:
// between calls the connection keeps the quiz's pace (a document in progress waits for the
// echo's next text as long as the user takes to answer). The cut-off's kernel timer counts
// the time the host's clock leaves until the deadline.
template <typename Call>
auto bounded(ConnectionCutOff& cutOff, const CupsLibrary& cups, http_t* http, const ReplyWait& wait,
             Call call) {
  const LibraryConnection connection{&cups, http};
  cutOff.arm({currentDescriptor, &connection},
             ConnectionCutOff::Clock::now() + (wait.deadline - wait.clock->now()));
  auto result = call();
  cutOff.disarm();
  return result;
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool isOneOf(std::string_view keyword, std::initializer_list<std::string_view> keywords) {
  return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

bool succeeded(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

std::vector<std::string> splitList(const char* list) {
  std::vector<std::string> items;
  if (list == nullptr) return items;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    items.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return items;
}

// The printer's state as one request, or the destination's list, reports it.
struct PrinterState {
  int state = IPP_PSTATE_IDLE;
  bool acceptingJobs = true;
  std::vector<std::string> reasons;
};

PrinterState stateOfDestination(const CupsLibrary& cups, const cups_dest_t& dest) {
  PrinterState printer;
  if (const char* state = cups.cupsGetOption("printer-state", dest.num_options, dest.options)) {
    printer.state = std::atoi(state);
  }
  if (const char* accepting =
          cups.cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options)) {
    printer.acceptingJobs = std::string_view(accepting) != "false";
  }
  printer.reasons =
      splitList(cups.cupsGetOption("printer-state-reasons", dest.num_options, dest.options));
  return printer;
}

}  // namespace

MessageCode printerStateFailure(int state, bool acceptingJobs,
                                const std::vector<std::string>& reasons) {
  bool outOfPaper = false;
  bool fault = false;
  bool notTaking = state == IPP_PSTATE_STOPPED || !acceptingJobs;
  for (const std::string& reason : reasons) {
    std::string_view keyword = reason;
    // A reason without a severity counts as an error; warnings and reports stop nothing.
    bool error = true;
    if (endsWith(keyword, "-error")) {
      keyword.remove_suffix(6);
    } else if (endsWith(keyword, "-warning")) {
      keyword.remove_suffix(8);
      error = false;
    } else if (endsWith(keyword, "-report")) {
      keyword.remove_suffix(7);
      error = false;
    }
    // Printers say they are offline in a report, and mean it.
    if (keyword == "offline") notTaking = true;
    if (!error) continue;
    if (isOneOf(keyword, {"media-empty", "media-needed"})) {
      outOfPaper = true;
    } else if (isOneOf(keyword, {"timed-out", "paused", "moving-to-paused", "shutdown",
                                 "spool-area-full"})) {
      notTaking = true;
    } else if (isOneOf(keyword, {"media-jam", "door-open", "cover-open", "interlock-open",
                                 "input-tray-missing", "output-tray-missing", "output-area-full",
                                 "marker-supply-empty", "toner-empty", "other"}) ||
               endsWith(reason, "-error")) {
      fault = true;  // and any other error the printer names is a printer error too
    }
  }
  if (outOfPaper) return message::outOfPaper;
  if (fault) return message::deviceFault;
  if (notTaking) return message::deviceTimeout;
  return message::none;
}

MessageCode ippRequestFailure(int status) {
  switch (static_cast<ipp_status_t>(status)) {
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return message::permissionDenied;
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
      return message::deviceUnavailable;
    case IPP_STATUS_ERROR_TIMEOUT:
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
      return message::deviceTimeout;
    case IPP_STATUS_ERROR_DEVICE:
      return message::deviceFault;
    default:
      return succeeded(static_cast<ipp_status_t>(status)) ? message::none : message::deviceIoError;
  }
}

// One conversation with the print server: the connection, the destination it found and, once
// the echo has text, the job.
namespace {

// A request about one job of ours: the printer, the job and who asks.
ipp_t* newJobRequest(const CupsLibrary& cups, ipp_op_t operation, const std::string& printerUri,
                     int jobId) {
  ipp_t* request = cups.ippNewRequest(operation);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                    printerUri.c_str());
  cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    cups.cupsUser());
  return request;
}

}  // namespace

struct CupsPrinter::Session {
  Session(const CupsLibrary& cups, std::chrono::milliseconds reply, const HostClock& clock)
      : cups(cups), reply(reply), replyWait{&clock} {}

  const CupsLibrary& cups;
  std::chrono::milliseconds reply;
  ReplyWait replyWait;
  // Once the job is being finished, no step may go past the end's own deadline.
  std::optional<Clock::time_point> latest;
  ConnectionCutOff cutOff;
  http_t* http = nullptr;
  cups_dest_t* dest = nullptr;
  cups_dinfo_t* info = nullptr;
  std::string printerUri;
  int jobId = 0;

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (info != nullptr) cups.cupsFreeDestInfo(info);
    if (dest != nullptr) cups.cupsFreeDests(1, dest);
    if (http != nullptr) cups.httpClose(http);
  }

  // The failure that the last request met.
  [[nodiscard]] MessageCode lastFailure() const {
    if (cutOff.cutOff()) return message::deviceTimeout;
    if (http != nullptr && cups.httpError(http) == ETIMEDOUT) return message::deviceTimeout;
    const MessageCode failure = ippRequestFailure(cups.cupsLastError());
    return failure != message::none ? failure : message::deviceIoError;
  }

  // The next step of the conversation gets the whole reply limit.
  void expectReply() {
    replyWait.deadline = replyWait.clock->now() + reply;
    if (latest) replyWait.deadline = std::min(replyWait.deadline, *latest);
  }

  // However the server talks, the step in hand ends at its deadline.
  template <typename Call>
  auto bounded(Call call) {
    return platform::bounded(cutOff, cups, http, replyWait, call);
  }

  // Connects to the server and finds the destination.
  MessageCode open() {
    http = connectToServer(cups, reply, replyWait);
    if (http == nullptr) {
      return errno == ETIMEDOUT ? message::deviceTimeout : message::deviceUnavailable;
    }
    dest = bounded([&] { return cups.cupsGetNamedDest(http, nullptr, nullptr); });
    if (dest == nullptr) {
      // No default, or no destination of the name asked for.
      if (cups.cupsLastError() == IPP_STATUS_OK) return message::deviceUnavailable;
      return lastFailure();
    }
    if (const char* uri =
            cups.cupsGetOption("printer-uri-supported", dest->num_options, dest->options)) {
      printerUri = uri;
    } else {
      std::array<char, HTTP_MAX_URI> assembled{};
      cups.httpAssembleURIf(HTTP_URI_CODING_ALL, assembled.data(),
                            static_cast<int>(assembled.size()), "ipp", nullptr, "localhost",
                            cups.ippPort(), "/printers/%s", dest->name);
      printerUri = assembled.data();
    }
    const PrinterState printer = stateOfDestination(cups, *dest);
    return printerStateFailure(printer.state, printer.acceptingJobs, printer.reasons);
  }

  // Sends a request for the attributes wanted and waits for the answer; nothing when the
  // server did not answer or refused (lastFailure() says why). The caller deletes the answer.
  ipp_t* requestAttributes(ipp_t* request, std::span<const char* const> wanted) {
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       static_cast<int>(wanted.size()), nullptr, wanted.data());
    ipp_t* response = bounded([&] { return cups.cupsDoRequest(http, request, "/"); });
    if (response != nullptr && succeeded(cups.cupsLastError())) return response;
    cups.ippDelete(response);
    return nullptr;
  }

  // Asks the server for the printer's state now.
  MessageCode queryPrinter(PrinterState& printer) {
    expectReply();
    static constexpr std::array<const char*, 3> wanted = {"printer-state", "printer-state-reasons",
                                                          "printer-is-accepting-jobs"};
    ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                      printerUri.c_str());
    ipp_t* response = requestAttributes(request, wanted);
    if (response == nullptr) return lastFailure();
    if (ipp_attribute_t* state = cups.ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
      printer.state = cups.ippGetInteger(state, 0);
    }
    if (ipp_attribute_t* accepting =
            cups.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
      printer.acceptingJobs = cups.ippGetBoolean(accepting, 0) != 0;
    }
    printer.reasons.clear();
    if (ipp_attribute_t* reasons =
            cups.ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
      for (int i = 0; i < cups.ippGetCount(reasons); ++i) {
        printer.reasons.emplace_back(cups.ippGetString(reasons, i, nullptr));
      }
    }
    cups.ippDelete(response);
    return message::none;
  }

  // Asks the server for the job's state now.
  MessageCode queryJob(ipp_jstate_t& state) {
    expectReply();
    static constexpr std::array<const char*, 1> wanted = {"job-state"};
    ipp_t* request = newJobRequest(cups, IPP_OP_GET_JOB_ATTRIBUTES, printerUri, jobId);
    ipp_t* response = requestAttributes(request, wanted);
    if (response == nullptr) return lastFailure();
    ipp_attribute_t* attribute = cups.ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
    state = attribute != nullptr ? static_cast<ipp_jstate_t>(cups.ippGetInteger(attribute, 0))
                                 : IPP_JSTATE_PENDING;
    cups.ippDelete(response);
    return message::none;
  }
};

CupsPrinter::CupsPrinter(const HostClock& clock) : CupsPrinter(clock, Limits{}) {}

CupsPrinter::CupsPrinter(const HostClock& clock, Limits limits)
    : CupsPrinter(clock, limits, cupsLibrary) {}

CupsPrinter::CupsPrinter(const HostClock& clock, Limits limits, LibraryLoader load)
    : clock_(clock), limits_(limits), load_(load) {}

CupsPrinter::~CupsPrinter() {
  abandonJob();
}

MessageCode CupsPrinter::begin() {
  abandonJob();
  failure_ = message::none;
  jobStarted_ = false;
  pending_.clear();
  if (!libraryLoaded()) return message::deviceUnavailable;
  // A look only: the conversation ends here, and the first character starts its own, so that
  // an echo switched on and off again without text leaves no empty job behind.
  Session probe(*cups_, limits_.reply, clock_);
  return probe.open();
}

MessageCode CupsPrinter::write(std::string_view bytes) {
  if (failure_ != message::none) return failure_;
  if (!jobStarted_) {
    jobStarted_ = true;
    failure_ = startJob();
    if (failure_ != message::none) return failure_;
  }
  pending_.append(bytes);
  if (pending_.size() >= sendThreshold) failure_ = sendPending();
  return failure_;
}

// Finishing the job, waiting for it and cancelling one that failed all come within the one
// limit of the end, so that an ending is never held longer than that by a server that stalls.
MessageCode CupsPrinter::end() {
  if (!jobStarted_) return message::none;  // no text, no job
  jobStarted_ = false;
  const auto endBy = clock_.now() + limits_.jobDone;
  if (session_) session_->latest = endBy;
  MessageCode result = failure_;
  if (result == message::none) result = finishJob();
  if (result == message::none) {
    // The whole text is with the spooler now: a job that is late stays queued and is printed
    // when the printer can.
    result = awaitJob(endBy);
    session_.reset();
  } else {
    abandonJob(endBy);
  }
  pending_.clear();
  return result;
}

// The library is looked for when the echo is first switched on, and what was found is kept.
bool CupsPrinter::libraryLoaded() {
  if (cups_ == nullptr) cups_ = load_();
  return cups_ != nullptr;
}

// The printer may have changed since the echo was switched on: it is looked at again before the
// job is made.
MessageCode CupsPrinter::startJob() {
  if (!libraryLoaded()) return message::deviceUnavailable;
  const CupsLibrary& cups = *cups_;
  session_ = std::make_unique<Session>(cups, limits_.reply, clock_);
  Session& session = *session_;
  if (const MessageCode failure = session.open()) return failure;
  session.expectReply();
  session.info = session.bounded([&] { return cups.cupsCopyDestInfo(session.http, session.dest); });
  if (session.info == nullptr) return session.lastFailure();
  const ipp_status_t created = session.bounded([&] {
    return cups.cupsCreateDestJob(session.http, session.dest, session.info, &session.jobId,
                                  jobTitle, 0, nullptr);
  });
  if (!succeeded(created) || session.jobId == 0) return session.lastFailure();
  // Raw: the characters go to the printer as they are, line ends included.
  const http_status_t started = session.bounded([&] {
    return cups.cupsStartDestDocument(session.http, session.dest, session.info, session.jobId,
                                      documentName, CUPS_FORMAT_RAW, 0, nullptr, 1);
  });
  if (started != HTTP_STATUS_CONTINUE) return session.lastFailure();
  return message::none;
}

MessageCode CupsPrinter::sendPending() {
  Session& session = *session_;
  const CupsLibrary& cups = session.cups;
  session.expectReply();
  if (!pending_.empty() && session.bounded([&] {
        return cups.cupsWriteRequestData(session.http, pending_.data(), pending_.size());
      }) != HTTP_STATUS_CONTINUE) {
    return session.lastFailure();
  }
  pending_.clear();
  return message::none;
}

MessageCode CupsPrinter::finishJob() {
  if (const MessageCode failure = sendPending()) return failure;
  Session& session = *session_;
  const CupsLibrary& cups = session.cups;
  session.expectReply();
  if (!succeeded(session.bounded(
          [&] { return cups.cupsFinishDestDocument(session.http, session.dest, session.info); }))) {
    return session.lastFailure();
  }
  return message::none;
}

// Follows the job until it is printed, the printer reports why it is not, or the time is up.
MessageCode CupsPrinter::awaitJob(Clock::time_point deadline) {
  Session& session = *session_;
  auto delay = std::chrono::duration_cast<Clock::duration>(firstPollDelay);
  // No request is begun once the time is up: one cut off before it is sent makes the client
  // connect again and send it anew, waiting again.
  const auto timeIsUp = [&] { return clock_.now() >= deadline; };
  for (;;) {
    if (timeIsUp()) return message::deviceTimeout;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    if (const MessageCode failure = session.queryJob(state)) return failure;
    if (state == IPP_JSTATE_COMPLETED) return message::none;
    if (timeIsUp()) return message::deviceTimeout;
    PrinterState printer;
    if (const MessageCode failure = session.queryPrinter(printer)) return failure;
    const MessageCode trouble =
        printerStateFailure(printer.state, printer.acceptingJobs, printer.reasons);
    switch (state) {
      case IPP_JSTATE_CANCELED:
      case IPP_JSTATE_ABORTED:
        return trouble != message::none ? trouble : message::deviceIoError;
      case IPP_JSTATE_STOPPED:
        return trouble != message::none ? trouble : message::deviceTimeout;
      default:
        // Pending, held or printing: a printer that says why it does not print is not waited
        // for.
        if (trouble != message::none) return trouble;
        break;
    }
    const auto now = clock_.now();
    if (now >= deadline) return message::deviceTimeout;
    std::this_thread::sleep_for(std::min(delay, deadline - now));
    delay = std::min(delay * 2, std::chrono::duration_cast<Clock::duration>(longestPollDelay));
  }
}

// A job that cannot be completed is cancelled rather than left behind with half its text. The
// old connection may be in the middle of a document, so the cancel goes on a fresh one. At the
// end of the echo the cancel has only what is left of the end's time; with none left, the
// job stays with the server as it is.
void CupsPrinter::abandonJob(std::optional<Clock::time_point> latest) {
  if (!session_) return;
  const CupsLibrary& cups = session_->cups;
  const int jobId = session_->jobId;
  const std::string printerUri = session_->printerUri;
  session_.reset();
  if (jobId == 0) return;
  std::chrono::milliseconds reply = limits_.reply;
  if (latest) {
    reply = std::min(reply,
                     std::chrono::duration_cast<std::chrono::milliseconds>(*latest - clock_.now()));
  }
  if (reply <= std::chrono::milliseconds::zero()) return;
  ReplyWait wait{&clock_};
  http_t* http = connectToServer(cups, reply, wait);
  if (http == nullptr) return;
  ConnectionCutOff cutOff;
  ipp_t* request = newJobRequest(cups, IPP_OP_CANCEL_JOB, printerUri, jobId);
  cups.ippDelete(bounded(cutOff, cups, http, wait,
                         [&] { return cups.cupsDoRequest(http, request, "/jobs/"); }));
  cups.httpClose(http);
}

}  // namespace veldran::platform
