// Print servers that never stop answering (support/TalkativeServer.h): whether the trickle or
// the flood comes on the first connection or on one the client makes again within a request,
// it is a "Device timeout" at the reply limit, counted over the whole request. The printer runs
// in a child process, so that a printer that hangs fails the test instead of holding it.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "PrinterMachine.h"
#include "platform/linux/CupsPrinter.h"
#include "support/ChildExit.h"
#include "support/TalkativeServer.h"

namespace veldran::platform {
namespace {

using testing::realClock;
using testing::ScopedEnvironment;
using testing::Talk;
using testing::TalkativeServer;
namespace message = console::message;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The reply limit the printer is given here: short, so that the time it takes is a check.
constexpr auto replyLimit = 300ms;
// How much later than the limit the verdict may come: far more than a loaded machine's stalls.
constexpr auto margin = 3s;

struct Verdict {
  int status = -1;  // what the echo reported, or -1 when the child did not exit
  Clock::duration took{};
};

// What the echo reports, from a child process, when it is switched on and its first character
// starts the job, and how long it took to; nothing when it did not end.
std::optional<Verdict> echoStartedIn(const TalkativeServer& server) {
  ScopedEnvironment environment;
  environment.set("CUPS_SERVER", server.address().c_str());
  environment.set("LPDEST", std::string(testing::talkativeDestination).c_str());
  const auto start = Clock::now();
  const pid_t child = server.forkWhileQuiet();
  if (child == 0) {
    CupsPrinter printer(realClock, CupsPrinter::Limits{replyLimit, replyLimit});
    console::MessageCode failure = printer.begin();
    if (failure == message::none) failure = printer.write("x");
    _exit(failure & 0xFF);
  }
  const std::optional<int> status = testing::exitStatusWithin(child, 30s);
  if (!status) return std::nullopt;
  const Clock::duration took = Clock::now() - start;
  if (!WIFEXITED(*status)) return Verdict{-1, took};
  return Verdict{WEXITSTATUS(*status), took};
}

struct ServerCase {
  const char* name;
  Talk talk;
  // Requests answered in full, each on a connection closed after it: 1 is the look when the
  // echo is switched on; 2 the job's first request as well, so that the client connects
  // again for the next one within the same call.
  int fullAnswers;
  friend void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.name; }
};

class TalkativeServerTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(TalkativeServerTest, IsADeviceTimeoutAtTheReplyLimit) {
  const ServerCase& c = GetParam();
  const TalkativeServer server(c.talk, c.fullAnswers);
  const std::optional<Verdict> verdict = echoStartedIn(server);
  ASSERT_TRUE(verdict.has_value()) << "the printer was still waiting after 30 s";
  EXPECT_EQ(verdict->status, message::deviceTimeout & 0xFF);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(verdict->took);
  EXPECT_GE(took, replyLimit) << "cut off before the reply limit";
  EXPECT_LT(took, replyLimit + margin) << "not cut off at the reply limit";
  EXPECT_GT(server.connections(), c.fullAnswers);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TalkativeServerTest,
    ::testing::Values(ServerCase{"Trickle", Talk::Trickle, 0}, ServerCase{"Flood", Talk::Flood, 0},
                      ServerCase{"TrickleOnTheJobsConnection", Talk::AnswerThenTrickle, 1},
                      ServerCase{"TrickleOnAConnectionMadeAgain", Talk::AnswerThenTrickle, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::platform
