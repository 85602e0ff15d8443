// The program under the limits a hostile environment sets: few descriptors (at start, and
// lowered while it runs), one process for its user, no queued signals, little memory, a small
// file-size limit. Whatever it cannot have, it does without or ends its start cleanly: one
// line on standard error naming what failed, the terminal as it was, status 1. It never
// hangs, never aborts, and a signal still ends it.

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>

#include "FaultCases.h"

namespace veldran::fault {
namespace {

namespace fs = std::filesystem;

const std::string answers = std::string(fullMarks) + std::string(anyKey);

#define REQUIRE_RELEASE_PROGRAM()                                                            \
  const std::string release = releaseExecutable();                                           \
  if (release.empty()) {                                                                     \
    GTEST_SKIP() << "no optimised program at " VELDRAN_RELEASE_EXECUTABLE                    \
                    " (the fixture fault.build_release_program builds it): the sanitizers' " \
                    "runtimes cannot run under these limits";                                \
  }

// Types the answers once the program has taken the terminal (its start-up queries came), or
// not at all when it ended before.
void answerWhenTaken(FaultTerminal& terminal) {
  if (terminal.waitUntil([&] { return terminal.questionsAsked(); }, 5s)) terminal.type(answers);
}

// A start that could not go on: one line naming what failed, nothing sent to the terminal,
// its settings as they were.
::testing::AssertionResult endedItsStartCleanly(const FaultTerminal& terminal,
                                                std::string_view reason) {
  const std::regex oneLine("veldran: [^\n]+: " + std::string(reason) + "\n");
  if (!std::regex_match(terminal.standardError(), oneLine)) {
    return ::testing::AssertionFailure() << "standard error: " << terminal.standardError();
  }
  if (!terminal.transcript().empty()) {
    return ::testing::AssertionFailure() << "the terminal got " << terminal.transcript();
  }
  const std::vector<std::string> changed =
      e2e::termiosDifferences(terminal.settingsAtStart(), terminal.settingsNow());
  if (!changed.empty()) return ::testing::AssertionFailure() << joined(changed);
  return ::testing::AssertionSuccess();
}

// --- Descriptors at start, as `ulimit -n`.

struct DescriptorCase {
  const char* name;
  rlim_t limit;
  bool redirected;  // input from a file and output into one, rather than the terminal
  Placement placement;
  friend void PrintTo(const DescriptorCase& c, std::ostream* out) { *out << c.name; }
};

class DescriptorLimit : public ::testing::TestWithParam<DescriptorCase> {};

// Either the whole quiz runs, or the start ends cleanly for want of descriptors; with the
// streams redirected, the output then holds everything or nothing.
TEST_P(DescriptorLimit, RunsTheQuizOrEndsItsStartCleanly) {
  REQUIRE_RELEASE_PROGRAM();
  const DescriptorCase& c = GetParam();
  const e2e::TemporaryFile inputFile(answers);
  const e2e::TemporaryFile outputFile("");
  FaultLaunch launch = faultLaunch();
  launch.executable = release;
  launch.placement = c.placement;
  launch.limits = {{RLIMIT_NOFILE, c.limit}};
  if (c.redirected) {
    launch.input = InputSource::File;
    launch.inputFile = inputFile.path();
    launch.output = OutputTarget::File;
    launch.outputFile = outputFile.path();
  }
  FaultTerminal terminal(launch);
  if (!c.redirected) answerWhenTaken(terminal);

  const std::optional<ExitStatus> status = terminal.waitForExit();
  ASSERT_TRUE(status) << "the program did not end (limit " << c.limit << ")";
  if (*status == exitedWith(1)) {
    EXPECT_TRUE(endedItsStartCleanly(terminal, "Too many open files"));
    if (c.redirected) {
      EXPECT_EQ(fileText(outputFile.path()), "");
    }
    EXPECT_LT(c.limit, 16U) << "sixteen descriptors are plenty";
  } else {
    ASSERT_EQ(*status, exitedWith(0)) << terminal.standardError();
    EXPECT_EQ(terminal.standardError(), "");
    if (c.redirected) {
      EXPECT_EQ(fileText(outputFile.path()), reference::expectedTranscript(answers));
    } else {
      EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
    }
    EXPECT_EQ(joined(terminal.givenBackProblems()), "");
  }
}

std::vector<DescriptorCase> descriptorCases() {
  // The names must outlive the cases.
  static std::vector<std::string> names;
  std::vector<DescriptorCase> cases;
  names.reserve(64);
  for (const rlim_t limit : {4, 5, 6, 7, 8, 16}) {
    for (const auto& [kind, redirected, placement] :
         {std::tuple{"Terminal", false, Placement::SessionLeader},
          std::tuple{"Redirected", true, Placement::SessionLeader},
          std::tuple{"NoTerminal", true, Placement::NoTerminal}}) {
      names.push_back(std::string(kind) + std::to_string(limit));
      cases.push_back({names.back().c_str(), limit, redirected, placement});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimit, ::testing::ValuesIn(descriptorCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// At the fewest descriptors it runs with, a signal still ends it, by the signal.
TEST(DescriptorLimit, AtTheFewestItRunsWithASignalStillEndsIt) {
  REQUIRE_RELEASE_PROGRAM();
  for (rlim_t limit = 3; limit <= 16; ++limit) {
    FaultLaunch launch = faultLaunch();
    launch.executable = release;
    launch.limits = {{RLIMIT_NOFILE, limit}};
    FaultTerminal terminal(launch);
    if (!terminal.waitUntil([&] { return showsQuestion(terminal, 1); }, 5s)) continue;
    SCOPED_TRACE("limit " + std::to_string(limit));
    terminal.sendSignal(SIGTERM);
    EXPECT_TRUE(endsWith(terminal, killedBy(SIGTERM)));
    EXPECT_EQ(joined(terminal.givenBackProblems()), "");
    return;
  }
  ADD_FAILURE() << "the quiz did not run with 16 descriptors";
}

// --- Descriptors taken away while it runs, as `prlimit --pid`: a wait over more descriptors
// than the limit fails at once, every time.

struct LoweredCase {
  const char* name;
  rlim_t limit;
  int signal;  // sent after the limit is lowered: a resize (SIGWINCH) or an ending
  std::optional<ExitStatus> status;  // nothing: the run goes on and is answered to its end
  std::string_view standardError;
  friend void PrintTo(const LoweredCase& c, std::ostream* out) { *out << c.name; }
};

class LoweredDescriptorLimit : public ::testing::TestWithParam<LoweredCase> {};

TEST_P(LoweredDescriptorLimit, NeitherSpinsNorHangs) {
  REQUIRE_RELEASE_PROGRAM();
  const LoweredCase& c = GetParam();
  FaultLaunch launch = faultLaunch();
  launch.executable = release;
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }));
  // Lowered while the program still has a deadline (a reply owed, a frame due), the limit
  // would meet the next wait before the signal does; only the signal may wake this one.
  ASSERT_TRUE(terminal.waitUntil([&] { return pty::waitsWithoutDeadline(terminal.programPid()); }));
  ASSERT_TRUE(terminal.lowerLimit(RLIMIT_NOFILE, c.limit));
  terminal.sendSignal(c.signal);
  if (c.status) {
    EXPECT_TRUE(endsWith(terminal, *c.status));
  } else {
    terminal.type(answers);
    EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
    EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
  }
  EXPECT_EQ(terminal.standardError(), c.standardError);
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

// The wait covers the signals' two descriptors and the terminal.
INSTANTIATE_TEST_SUITE_P(
    Limits, LoweredDescriptorLimit,
    ::testing::Values(LoweredCase{"BelowTheWaitThenAResize", 2, SIGWINCH, exitedWith(1),
                                  "veldran: waiting for input: Invalid argument\n"},
                      LoweredCase{"BelowTheWaitThenTerminate", 2, SIGTERM, killedBy(SIGTERM), ""},
                      LoweredCase{"BelowTheWaitThenHangUp", 1, SIGHUP, killedBy(SIGHUP), ""},
                      LoweredCase{"EnoughForTheWaitThenAResize", 3, SIGWINCH, std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A user for root's run of the program: one without an account and without a process, picked
// at random among many, so that a limit on the processes of its user counts the program alone.
// nobody would not do: other tests and programs run as nobody at the same time.
uid_t idleUserWithoutAccount() {
  std::set<uid_t> busy;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    struct stat owner {};
    const std::string name = entry.path().filename();
    if (std::isdigit(static_cast<unsigned char>(name[0])) != 0 &&
        stat(entry.path().c_str(), &owner) == 0) {
      busy.insert(owner.st_uid);
    }
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<uid_t> pick(64000, 64998);
  for (int tries = 0; tries < 1000; ++tries) {
    const uid_t user = pick(random);
    if (busy.count(user) == 0 && getpwuid(user) == nullptr) return user;
  }
  ADD_FAILURE() << "no user without an account and a process between 64000 and 64998";
  return 65534;
}

// --- One process for its user, as `prlimit --nproc=1` for an ordinary user: the program
// needs no thread and no child, and runs the whole quiz. An ordinary user, who has more
// processes than that already, is held to the limit as they are; root is exempt from it, so
// under root the program runs as an idle user of its own.
TEST(ProcessLimit, OneProcessForItsUserIsEnough) {
  REQUIRE_RELEASE_PROGRAM();
  FaultLaunch launch = faultLaunch();
  launch.executable = release;
  if (geteuid() == 0) launch.user = idleUserWithoutAccount();
  launch.limits = {{RLIMIT_NPROC, 1}};
  FaultTerminal terminal(launch);
  answerWhenTaken(terminal);
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
  EXPECT_EQ(terminal.standardError(), "");
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

// --- No queued signals, as `ulimit -i 0`: the signals' deadline timer cannot be made, and
// the start ends cleanly.
TEST(PendingSignalLimit, WithoutRoomForTheDeadlineTheStartEndsCleanly) {
  FaultLaunch launch = faultLaunch();
  launch.limits = {{RLIMIT_SIGPENDING, 0}};
  FaultTerminal terminal(launch);
  EXPECT_TRUE(endsWith(terminal, exitedWith(1)));
  EXPECT_TRUE(endedItsStartCleanly(terminal, "Resource temporarily unavailable"));
}

// --- Little memory, as `prlimit --as`. Between the smallest limit the loader can start under
// and a comfortable one: the loader refuses (status 127, its own message), or the library
// that reads terminal descriptions crashes on an allocation it does not check before the
// terminal is touched (seen in its set-up, below the limits where the quiz runs), or the
// program ends with "out of memory" and the terminal given back, or the quiz runs; never an
// abort.
TEST(AddressSpaceLimit, TheProgramRunsOrEndsWithoutAnAbort) {
  REQUIRE_RELEASE_PROGRAM();
  constexpr rlim_t kib = 1024;
  std::vector<rlim_t> limits;
  for (rlim_t limit = 2048 * kib; limit <= 6144 * kib; limit += 128 * kib) limits.push_back(limit);
  limits.push_back(64 * 1024 * kib);
  for (const rlim_t limit : limits) {
    SCOPED_TRACE("address space " + std::to_string(limit / kib) + " KiB");
    FaultLaunch launch = faultLaunch();
    launch.executable = release;
    launch.limits = {{RLIMIT_AS, limit}, {RLIMIT_CORE, 0}};
    FaultTerminal terminal(launch);
    answerWhenTaken(terminal);
    const std::optional<ExitStatus> status = terminal.waitForExit();
    ASSERT_TRUE(status) << "the program did not end";
    if (*status == exitedWith(127)) {
      // The loader's own refusal: the program never ran.
      EXPECT_FALSE(terminal.standardError().starts_with("veldran: ")) << terminal.standardError();
      EXPECT_EQ(terminal.transcript(), "");
    } else if (*status == killedBy(SIGSEGV)) {
      EXPECT_EQ(terminal.transcript(), "");
    } else if (*status == exitedWith(1)) {
      EXPECT_EQ(terminal.standardError(), "veldran: out of memory\n");
      EXPECT_EQ(joined(terminal.givenBackProblems()), "");
    } else {
      EXPECT_EQ(*status, exitedWith(0)) << terminal.standardError();
      EXPECT_TRUE(showsFarewell(terminal)) << terminal.screenDump();
      EXPECT_EQ(joined(terminal.givenBackProblems()), "");
    }
    if (limit == limits.back()) {
      EXPECT_EQ(*status, exitedWith(0));
    }
  }
}

// The largest terminal there is, under a 1 GiB address-space limit: nothing the program holds
// grows with the terminal's size, so the quiz runs as in any terminal. Read as raw bytes: no
// emulator here could hold so many cells.
TEST(AddressSpaceLimit, TheLargestTerminalRunsTheQuizInOneGibibyte) {
  REQUIRE_RELEASE_PROGRAM();
  pty::Launch launch;
  launch.argv = {release};
  launch.environment = e2e::colorSetup(e2e::ColorMode::Ansi16).environment;
  launch.removedVariables = {"TERM", "COLORTERM", "NO_COLOR"};
  launch.rows = 65535;
  launch.columns = 65535;
  launch.replies = pty::TerminalReplies{};
  launch.limits = {{RLIMIT_AS, rlim_t{1} << 30}, {RLIMIT_CORE, 0}};
  pty::Session session(launch);
  ASSERT_TRUE(session.waitUntil([&] { return session.questionsAsked(); }, faultTimeout))
      << session.standardError();
  session.type(answers);
  const std::optional<ExitStatus> status = session.waitForExit(faultTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, exitedWith(0)) << session.standardError();
  EXPECT_NE(session.transcript().find(e2e::thanks), std::string::npos) << "no farewell";
  EXPECT_EQ(session.standardError(), "");
}

// --- A file-size limit, as `ulimit -f 1`: SIGXFSZ is ignored and the write fails as any
// other write on that device.

TEST(FileSizeLimit, OutputIntoAFileLosesTheRestNotesItOnceAndTheQuizGoesOn) {
  const e2e::TemporaryFile outputFile("");
  FaultLaunch launch = faultLaunch();
  launch.output = OutputTarget::File;
  launch.outputFile = outputFile.path();
  launch.limits = {{RLIMIT_FSIZE, 1024}};
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.questionsAsked(); }));
  // All answers but the score page's key: the quiz must still be waiting for it.
  terminal.type(fullMarks);
  terminal.waitUntil([] { return false; }, 500ms);
  EXPECT_FALSE(hasEnded(terminal.programPid())) << "the quiz did not go on";
  terminal.type(anyKey);
  EXPECT_TRUE(endsWith(terminal, exitedWith(1)));
  EXPECT_EQ(terminal.standardError(), "veldran: write error: File too large\n");
  EXPECT_EQ(fileText(outputFile.path()), reference::expectedTranscript(answers).substr(0, 1024));
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

// The printer echo into a plain file: a failed write of the echo is a device failure,
// reported, and the error ending follows with its closing prompt.
TEST(FileSizeLimit, ThePrinterEchoIntoAFileEndsWithAReport) {
  const e2e::TemporaryFile printerFile("");
  FaultLaunch launch = faultLaunch();
  launch.environment.push_back({"PRINTER", printerFile.path()});
  launch.limits = {{RLIMIT_FSIZE, 1024}};
  FaultTerminal terminal(launch);
  ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, 1); }));
  terminal.type("\x1ep");  // the printer echo on
  terminal.type(fullMarks);
  const std::regex report(
      "Device I/O error in line [0-9]+ of module VELDRAN  at address "
      "1000:[0-9A-F]{4}.*");
  std::optional<int> reportRow;
  ASSERT_TRUE(terminal.waitUntil([&] {
    for (int row = 1; row <= 25 && !reportRow; ++row) {
      if (std::regex_match(terminal.rowText(row), report)) reportRow = row;
    }
    return reportRow.has_value();
  })) << terminal.screenDump();
  // The closing prompt follows on a row of its own, after a line end.
  ASSERT_TRUE(terminal.waitForTextInRow(*reportRow + 2, "Hit any key to return to system"))
      << terminal.screenDump();
  terminal.waitUntil([] { return false; }, 300ms);  // past the prompt's pause
  terminal.type(anyKey);
  EXPECT_TRUE(endsWith(terminal, exitedWith(1)));
  EXPECT_EQ(fileText(printerFile.path()).size(), 1024U);
  EXPECT_EQ(terminal.standardError(), "");
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

}  // namespace
}  // namespace veldran::fault
