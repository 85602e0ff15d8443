#include "platform/linux/CupsPrinter.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PrinterMachine.h"
#include "PrivateCups.h"
#include "platform/linux/CupsLibrary.h"

namespace veldran::platform {
namespace {

using console::MessageCode;
using testing::PrinterMachine;
using testing::PrivateCups;
using testing::realClock;
using testing::ScopedEnvironment;
namespace message = console::message;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A Unix socket that takes connections and never answers: a print server that hangs.
class SilentServer {
 public:
  explicit SilentServer(const fs::path& path) : path_(path.string()) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 8), 0);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  ~SilentServer() {
    close(fd_);
    unlink(path_.c_str());
  }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The text of a quiz screen and more: pieces, number lines, characters of the PC's upper half
// and control characters, and enough lines that the job is sent in several parts.
struct EchoedText {
  std::string expected;
  void writeTo(console::Console& console) {
    console.writeText("Your score:");
    console.writeNumberLine(3.0F);
    expected += "Your score: 3 \r\n";
    const std::string box = "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB \x01\x02\x1B[0m\x7F\xFF";
    console.writeLine(box);
    expected += box + "\r\n";
    for (int line = 0; line < 80; ++line) {
      const std::string text = "Line " + std::to_string(line) + " " + std::string(60, 'x');
      console.writeLine(text);
      expected += text + "\r\n";
    }
    console.writeText("end");
    expected += "end";
  }
};

TEST(CupsPrinter, TheEchoArrivesByteForByteAsOneJob) {
  PrivateCups& cups = PrivateCups::shared();
  cups.addCaptureQueue("whole");
  ScopedEnvironment environment;
  environment.set("LPDEST", "whole");
  CupsPrinter printer(realClock);
  PrinterMachine machine(printer);
  EchoedText echoed;
  std::size_t outputBeforeEcho = 0;
  machine.run([&] {
    machine.console.writeLine("before");
    machine.switchEcho(10);
    outputBeforeEcho = machine.output.bytes.size();
    echoed.writeTo(machine.console);
    machine.switchEcho(20);
    machine.console.writeLine("after");
    machine.console.endProgram();
  });
  EXPECT_EQ(machine.console.failureCode(), message::none);
  const std::vector<std::string> jobs = cups.capturedJobs("whole");
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0], echoed.expected);
  // The same bytes as standard output got while the echo was on.
  EXPECT_EQ(machine.output.bytes.substr(outputBeforeEcho, echoed.expected.size()), jobs[0]);
}

// The user may think longer than the server may take to answer: between the job's parts the
// connection waits as long as the quiz does.
TEST(CupsPrinter, AnEchoWaitsAsLongAsTheUserTakes) {
  PrivateCups& cups = PrivateCups::shared();
  cups.addCaptureQueue("unhurried");
  ScopedEnvironment environment;
  environment.set("LPDEST", "unhurried");
  constexpr auto replyLimit = 300ms;
  CupsPrinter printer(realClock, CupsPrinter::Limits{replyLimit, 5000ms});
  const std::string middle(5000, 'y');  // more than is gathered before it is sent
  ASSERT_EQ(printer.begin(), message::none);
  EXPECT_EQ(printer.write("first "), message::none);
  std::this_thread::sleep_for(replyLimit * 3);  // the user thinks
  EXPECT_EQ(printer.write(middle), message::none);
  std::this_thread::sleep_for(replyLimit * 3);
  EXPECT_EQ(printer.write(" last"), message::none);
  EXPECT_EQ(printer.end(), message::none);
  const std::vector<std::string> jobs = cups.capturedJobs("unhurried");
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0], "first " + middle + " last");
}

TEST(CupsPrinter, EachEchoIsAJobOfItsOwnAndAnEchoWithoutTextIsNone) {
  PrivateCups& cups = PrivateCups::shared();
  cups.addCaptureQueue("several");
  ScopedEnvironment environment;
  environment.set("LPDEST", "several");
  CupsPrinter printer(realClock);
  PrinterMachine machine(printer);
  machine.run([&] {
    machine.switchEcho(10);
    machine.console.writeLine("first");
    machine.switchEcho(20);
    machine.switchEcho(30);  // on and off again without a character
    machine.switchEcho(40);
    machine.switchEcho(50);
    machine.console.writeLine("second");
    // The program's end ends the echo that is still on.
    machine.console.endProgram();
  });
  EXPECT_EQ(machine.console.failureCode(), message::none);
  EXPECT_EQ(cups.capturedJobs("several"), (std::vector<std::string>{"first\r\n", "second\r\n"}));
}

// LPDEST, then PRINTER, then the user's own default, as every program of the printing system
// chooses.
TEST(CupsPrinter, TheDestinationIsChosenAsThePrintingSystemChoosesIt) {
  PrivateCups& cups = PrivateCups::shared();
  for (const char* queue : {"chosen_lpdest", "chosen_printer", "chosen_user"}) {
    cups.addCaptureQueue(queue);
  }
  struct Case {
    const char* lpdest;
    const char* printer;
    bool userDefault;
    const char* chosen;
  };
  const Case cases[] = {
      {"chosen_lpdest", "chosen_printer", true, "chosen_lpdest"},
      {nullptr, "chosen_printer", true, "chosen_printer"},
      {nullptr, nullptr, true, "chosen_user"},
      {"chosen_lpdest", nullptr, false, "chosen_lpdest"},
  };
  // The user's own default: ~/.cups/lpoptions, in the home folder the tests run with.
  const fs::path lpoptions = fs::path(std::getenv("HOME")) / ".cups/lpoptions";
  fs::create_directories(lpoptions.parent_path());
  int job = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    fs::remove(lpoptions);
    if (c.userDefault) std::ofstream(lpoptions) << "Default chosen_user\n";
    ScopedEnvironment environment;
    environment.set("LPDEST", c.lpdest);
    environment.set("PRINTER", c.printer);
    const std::string text = "job " + std::to_string(++job);
    CupsPrinter printer(realClock);
    ASSERT_EQ(printer.begin(), message::none);
    ASSERT_EQ(printer.write(text), message::none);
    ASSERT_EQ(printer.end(), message::none);
    const std::vector<std::string> jobs = cups.capturedJobs(c.chosen);
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.back(), text);
  }
  fs::remove(lpoptions);
}

// Every way a print destination can fail, produced for real: the first character written
// after the echo was switched on ends the program with the failure's report. Printers in
// trouble get there by a first job, whose end already reports it.
TEST(CupsPrinter, EveryFailureEndsTheProgramWithItsReport) {
  PrivateCups& cups = PrivateCups::shared();
  const SilentServer silent(cups.folder() / "silent.sock");
  struct Case {
    std::string name;
    MessageCode expected;
    std::function<void(ScopedEnvironment&)> setUp;
    // What the end of a first job, sent to get the printer into its trouble, reports.
    std::optional<MessageCode> firstJob;
    CupsPrinter::Limits limits{};
  };
  const auto queue = [&](const std::string& name, const std::string& uri,
                         const std::vector<std::string>& extra = {}) {
    return [&cups, name, uri, extra](ScopedEnvironment& environment) {
      cups.addQueue(name, uri, extra);
      environment.set("LPDEST", name.c_str());
    };
  };
  const auto trouble = [&](const std::string& name, const std::string& reason,
                           const std::string& status, MessageCode expected) {
    return Case{name, expected, queue(name, "trouble:/" + reason + "/" + status), expected};
  };
  const std::string allowOnlyOther = "allow:veldran-nobody";
  const std::vector<Case> cases = {
      {"no such destination",
       message::deviceUnavailable,
       [](ScopedEnvironment& environment) { environment.set("LPDEST", "no_such_queue"); },
       {}},
      {"no destination at all",
       message::deviceUnavailable,
       [](ScopedEnvironment& environment) {
         environment.set("LPDEST", nullptr);
         environment.set("PRINTER", nullptr);
       },
       {}},
      {"no print server",
       message::deviceUnavailable,
       [&](ScopedEnvironment& environment) {
         environment.set("CUPS_SERVER", (cups.folder() / "absent.sock").c_str());
       },
       {}},
      {"a print server that does not answer", message::deviceTimeout,
       [&](ScopedEnvironment& environment) {
         environment.set("CUPS_SERVER", silent.path().c_str());
       },
       std::nullopt, CupsPrinter::Limits{300ms, 300ms}},
      {"a user the queue does not allow",
       message::permissionDenied,
       [&](ScopedEnvironment& environment) {
         cups.addCaptureQueue("not_allowed", {"-u", allowOnlyOther});
         environment.set("LPDEST", "not_allowed");
       },
       {}},
      {"a queue that wants a password",
       message::permissionDenied,
       [&](ScopedEnvironment& environment) {
         cups.addCaptureQueue("password", {"-o", "printer-op-policy=password"});
         environment.set("LPDEST", "password");
       },
       {}},
      {"a stopped queue",
       message::deviceTimeout,
       [&](ScopedEnvironment& environment) {
         cups.addCaptureQueue("stopped");
         cups.runTool({"cupsdisable", "stopped"});
         environment.set("LPDEST", "stopped");
       },
       {}},
      {"a queue that rejects jobs",
       message::deviceTimeout,
       [&](ScopedEnvironment& environment) {
         cups.addCaptureQueue("rejecting");
         cups.runTool({"cupsreject", "rejecting"});
         environment.set("LPDEST", "rejecting");
       },
       {}},
      trouble("paper_empty", "media-empty", "1", message::outOfPaper),
      trouble("paper_needed", "media-needed-error", "1", message::outOfPaper),
      trouble("paper_stopped", "media-empty", "4", message::outOfPaper),
      trouble("jam", "media-jam", "1", message::deviceFault),
      trouble("door", "door-open", "1", message::deviceFault),
      trouble("cover", "cover-open-error", "1", message::deviceFault),
      trouble("toner", "toner-empty-error", "1", message::deviceFault),
      trouble("offline", "offline-report", "wait", message::deviceTimeout),
      trouble("timed_out", "timed-out", "1", message::deviceTimeout),
      trouble("failed_stopped", "-", "4", message::deviceTimeout),
  };
  console::StepNumber step = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment environment;
    c.setUp(environment);
    CupsPrinter printer(realClock, c.limits);
    if (c.firstJob) {
      ASSERT_EQ(printer.begin(), message::none);
      ASSERT_EQ(printer.write("first job\r\n"), message::none);
      EXPECT_EQ(printer.end(), *c.firstJob);
    }
    testing::expectEchoFailure(printer, c.expected, step);
    step = static_cast<console::StepNumber>(step + 10);
  }
}

// The program loads the printing system's library when the echo is first switched on. Where it
// is not installed, or the library found lacks a function the echo calls, the printer is
// unavailable however ready the queue, as it is without a print server, and no job is made.
TEST(CupsPrinter, WithoutThePrintingSystemsLibraryThePrinterIsUnavailable) {
  PrivateCups& cups = PrivateCups::shared();
  cups.addCaptureQueue("no_library");
  ScopedEnvironment environment;
  environment.set("LPDEST", "no_library");
  EXPECT_TRUE(loadCupsLibrary("libcups.so.2").has_value());
  EXPECT_FALSE(loadCupsLibrary("libveldran-not-installed.so.2").has_value());
  EXPECT_FALSE(loadCupsLibrary("libm.so.6").has_value());
  const CupsPrinter::LibraryLoader loaders[] = {
      []() -> const CupsLibrary* {
        static const std::optional<CupsLibrary> library =
            loadCupsLibrary("libveldran-not-installed.so.2");
        return library ? &*library : nullptr;
      },
      []() -> const CupsLibrary* {
        static const std::optional<CupsLibrary> library = loadCupsLibrary("libm.so.6");
        return library ? &*library : nullptr;
      },
  };
  console::StepNumber step = 10;
  for (const CupsPrinter::LibraryLoader load : loaders) {
    CupsPrinter printer(realClock, CupsPrinter::Limits{}, load);
    EXPECT_EQ(printer.begin(), message::deviceUnavailable);
    EXPECT_EQ(printer.write("x"), message::deviceUnavailable);
    EXPECT_EQ(printer.end(), message::deviceUnavailable);
    testing::expectEchoFailure(printer, message::deviceUnavailable, step);
    step = static_cast<console::StepNumber>(step + 10);
  }
  EXPECT_TRUE(cups.capturedJobs("no_library").empty());
}

// A warning is no trouble: the job is printed.
TEST(CupsPrinter, APrinterWithOnlyAWarningPrints) {
  PrivateCups& cups = PrivateCups::shared();
  cups.addCaptureQueue("warned");
  ScopedEnvironment environment;
  environment.set("LPDEST", "warned");
  cups.addQueue("warning_first", "trouble:/media-low-warning/0");
  {
    ScopedEnvironment first;
    first.set("LPDEST", "warning_first");
    CupsPrinter printer(realClock);
    ASSERT_EQ(printer.begin(), message::none);
    ASSERT_EQ(printer.write("x"), message::none);
    EXPECT_EQ(printer.end(), message::none);
    // The warning stays with the printer, and still nothing stops.
    EXPECT_EQ(printer.begin(), message::none);
    EXPECT_EQ(printer.end(), message::none);
  }
  CupsPrinter printer(realClock);
  ASSERT_EQ(printer.begin(), message::none);
  ASSERT_EQ(printer.write("printed"), message::none);
  EXPECT_EQ(printer.end(), message::none);
  EXPECT_EQ(cups.capturedJobs("warned"), (std::vector<std::string>{"printed"}));
}

// A job the spooler holds is not waited for past the deadline; it stays queued, whole, and is
// printed once it is released.
TEST(CupsPrinter, AJobStillWaitingAtTheDeadlineIsATimeout) {
  PrivateCups& cups = PrivateCups::shared();
  cups.addCaptureQueue("held", {"-o", "job-hold-until-default=indefinite"});
  ScopedEnvironment environment;
  environment.set("LPDEST", "held");
  CupsPrinter printer(realClock, CupsPrinter::Limits{5000ms, 500ms});
  ASSERT_EQ(printer.begin(), message::none);
  ASSERT_EQ(printer.write("held\r\n"), message::none);
  EXPECT_EQ(printer.end(), message::deviceTimeout);
  EXPECT_TRUE(cups.capturedJobs("held").empty());
  cups.releaseHeldJobs("held");
  EXPECT_EQ(cups.awaitJobs("held", 1), (std::vector<std::string>{"held\r\n"}));
}

// A server that stops in the middle of a job holds the end of the echo no longer than the end's
// own limit, however long the reply limit of each request: finishing the document, waiting for
// the job and cancelling it all come within it.
TEST(CupsPrinter, AServerStoppedDuringAJobHoldsTheEndOnlyForTheEndsLimit) {
  PrivateCups& cups = PrivateCups::shared();
  cups.addCaptureQueue("stalled");
  ScopedEnvironment environment;
  environment.set("LPDEST", "stalled");
  constexpr auto replyLimit = 20s;
  CupsPrinter printer(realClock, CupsPrinter::Limits{replyLimit, 500ms});
  ASSERT_EQ(printer.begin(), message::none);
  ASSERT_EQ(printer.write("before the stop\r\n"), message::none);
  cups.stopServer();
  const auto start = std::chrono::steady_clock::now();
  const MessageCode ended = printer.end();
  const auto took = std::chrono::steady_clock::now() - start;
  cups.continueServer();
  EXPECT_EQ(ended, message::deviceTimeout);
  EXPECT_LT(took, replyLimit) << "a request's reply limit held the end";
}

// The program ends while the echo is on and the server has stopped: the ending says on standard
// error that the printout was not completed and gives status 1; the screen, or the redirected
// output, gets nothing more.
TEST(CupsPrinter, AJobThatTheEndingCannotCompleteIsToldOfOnStandardError) {
  PrivateCups& cups = PrivateCups::shared();
  cups.addCaptureQueue("stalled_at_the_end");
  ScopedEnvironment environment;
  environment.set("LPDEST", "stalled_at_the_end");
  for (const bool consoleOutput : {true, false}) {
    SCOPED_TRACE(consoleOutput ? "on the console" : "with redirected output");
    CupsPrinter printer(realClock, CupsPrinter::Limits{5000ms, 500ms});
    PrinterMachine machine(printer, consoleOutput);
    machine.run([&] {
      machine.switchEcho(10);
      machine.console.writeLine("Thanx for using this software!");
      cups.stopServer();
      machine.console.endProgram();
    });
    cups.continueServer();
    EXPECT_EQ(machine.exitStatus, 1);
    EXPECT_EQ(machine.system.unfinishedPrintouts, std::vector<std::string>{"Device timeout"});
    EXPECT_EQ(machine.console.failureCode(), message::none);
    if (consoleOutput) {
      EXPECT_EQ(machine.screenLines(), std::vector<std::string>{"Thanx for using this software!"});
    } else {
      EXPECT_EQ(machine.output.bytes, "Thanx for using this software!\r\n");
    }
  }
}

TEST(CupsPrinterState, TellsWhyAPrinterTakesNoJob) {
  struct Case {
    int state;
    bool accepting;
    std::vector<std::string> reasons;
    MessageCode expected;
  };
  const std::vector<Case> cases = {
      {3, true, {"none"}, message::none},
      {4, true, {"connecting-to-device"}, message::none},
      {3,
       true,
       {"media-low-warning", "toner-low-report", "cups-waiting-for-job-completed"},
       message::none},
      {3, true, {"media-empty"}, message::outOfPaper},
      {3, true, {"media-needed-error"}, message::outOfPaper},
      {5, true, {"paused", "media-jam", "media-empty-error"}, message::outOfPaper},
      {3, true, {"media-jam-error"}, message::deviceFault},
      {3, true, {"door-open"}, message::deviceFault},
      {3, true, {"cover-open-error"}, message::deviceFault},
      {3, true, {"fuser-over-temp-error"}, message::deviceFault},
      {5, true, {"door-open", "paused"}, message::deviceFault},
      {3, true, {"offline-report"}, message::deviceTimeout},
      {3, true, {"timed-out"}, message::deviceTimeout},
      {5, true, {"paused"}, message::deviceTimeout},
      {5, true, {}, message::deviceTimeout},
      {3, false, {"none"}, message::deviceTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reasons));
    EXPECT_EQ(printerStateFailure(c.state, c.accepting, c.reasons), c.expected);
  }
}

TEST(CupsPrinterState, TellsWhyAServerRefusedARequest) {
  struct Case {
    int status;
    MessageCode expected;
  };
  for (const Case& c : {
           Case{0x0000, message::none},               // successful-ok
           Case{0x0001, message::none},               // successful-ok-ignored-or-substituted
           Case{0x0401, message::permissionDenied},   // forbidden
           Case{0x0402, message::permissionDenied},   // not authenticated
           Case{0x0403, message::permissionDenied},   // not authorized
           Case{0x1000, message::permissionDenied},   // the password was not given
           Case{0x0406, message::deviceUnavailable},  // not found
           Case{0x0502, message::deviceUnavailable},  // service unavailable
           Case{0x0405, message::deviceTimeout},      // client timeout
           Case{0x0506, message::deviceTimeout},      // not accepting jobs
           Case{0x0507, message::deviceTimeout},      // busy
           Case{0x0504, message::deviceFault},        // device error
           Case{0x0400, message::deviceIoError},      // bad request
           Case{0x0500, message::deviceIoError},      // internal error
       }) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(ippRequestFailure(c.status), c.expected);
  }
}

}  // namespace
}  // namespace veldran::platform
