#include "figures/Pty.h"

namespace veldran::bench {
namespace {

// The last of the start-up queries the quiz sends.
constexpr std::string_view attributesQuery = "\x1b[c";

}  // namespace

std::size_t ScreenStream::total() const {
  std::size_t bytes = startQueries.size();
  for (const std::string& screen : screens) bytes += screen.size();
  return bytes;
}

std::size_t ScreenStream::firstScreenBytes() const {
  return startQueries.size() + screens.front().size();
}

pty::Launch launchOf(const Command& command, bool answersQueries) {
  pty::Launch launch;
  launch.argv = command.argv;
  launch.environment = command.environment;
  launch.standardErrorToTerminal = true;
  if (answersQueries) launch.replies = pty::TerminalReplies{};
  return launch;
}

bool awaitStartQueries(pty::Session& session, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (session.transcript().find(attributesQuery) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // One read at a time: what follows the queries is the first screen, not theirs.
    if (left.count() <= 0 || !session.pump(left)) return false;
  }
  return true;
}

rusage finish(pty::Session& session) {
  session.readUntilQuiet(std::chrono::seconds(5));
  return session.reap();
}

std::optional<ScreenStream> recordScreens(const Command& command, bool answersQueries,
                                          std::string_view keys, std::chrono::milliseconds quiet) {
  pty::Session session(launchOf(command, answersQueries));
  ScreenStream stream;
  std::string firstScreen;
  if (answersQueries) {
    if (!awaitStartQueries(session)) return std::nullopt;
    // The first screen follows the queries at once, often in the same read.
    const std::string& sent = session.transcript();
    const std::size_t queriesEnd = sent.find(attributesQuery) + attributesQuery.size();
    stream.startQueries = sent.substr(0, queriesEnd);
    firstScreen = sent.substr(queriesEnd);
  }
  stream.screens.push_back(firstScreen + session.readUntilQuiet(quiet));
  for (const char key : keys) {
    session.type(key);
    stream.screens.push_back(session.readUntilQuiet(quiet));
  }
  finish(session);
  // Whatever came after the last quiet period belongs to the ending.
  const std::size_t seen = stream.total();
  if (session.transcript().size() > seen) stream.screens.back().append(session.transcript(), seen);
  return stream;
}

}  // namespace veldran::bench
