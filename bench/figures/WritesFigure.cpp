// Figure 4: write system calls to the terminal per screen, counted with strace in the
// pseudo-terminal. The program's own reads of the keys divide its writes among the keys:
// each answer should bring one write, and a key that changes nothing (one that is no answer)
// none, even with an idle second after it. The floor program writes once per screen by
// construction and is counted the same way.

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "figures/Figures.h"

namespace veldran::bench {
namespace {

using namespace std::chrono_literals;

constexpr char probeKey = 'x';

struct Segment {
  char key = 0;  // 0 for what came before the first key
  int writes = 0;
  long long bytes = 0;
};

struct Call {
  std::string name;
  int fd = -1;
  std::string firstString;  // the first string argument, as strace quotes it
  long long result = -1;
};

std::optional<Call> parseCall(const std::string& text) {
  const std::size_t open = text.find('(');
  if (open == std::string::npos) return std::nullopt;
  Call call;
  call.name = text.substr(0, open);
  call.fd = std::atoi(text.c_str() + open + 1);
  const std::size_t quote = text.find('"', open);
  if (quote != std::string::npos) {
    const std::size_t end = text.find('"', quote + 1);
    if (end != std::string::npos) call.firstString = text.substr(quote + 1, end - quote - 1);
  }
  // strace pads the result: ")   = 11".
  const std::size_t equals = text.rfind("= ");
  if (equals == std::string::npos || text.find(')', open) > equals) return std::nullopt;
  call.result = std::atoll(text.c_str() + equals + 2);
  return call;
}

// Splits a program's writes to the terminal at its reads of single keys.
std::vector<Segment> segmentsOf(const std::string& logPath) {
  std::ifstream log(logPath);
  std::vector<Segment> segments(1);
  std::set<int> terminalFds = {0, 1, 2};
  std::map<std::string, std::string> unfinished;  // by thread id
  std::string line;
  while (std::getline(log, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string thread = line.substr(0, space);
    std::string text = line.substr(line.find_first_not_of(' ', space));
    if (const std::size_t at = text.find(" <unfinished ...>"); at != std::string::npos) {
      unfinished[thread] = text.substr(0, at);
      continue;
    }
    if (text.starts_with("<... ")) {
      const std::size_t resumed = text.find("resumed>");
      if (resumed == std::string::npos) continue;
      text = unfinished[thread] + text.substr(resumed + 8);
      unfinished.erase(thread);
    }
    const std::optional<Call> call = parseCall(text);
    if (!call) continue;
    if (call->name == "openat" && text.find("\"/dev/tty\"") != std::string::npos &&
        call->result >= 0) {
      terminalFds.insert(static_cast<int>(call->result));
    } else if (call->name == "openat") {
      // A descriptor number used again for something else is no longer the terminal.
      if (call->result > 2) terminalFds.erase(static_cast<int>(call->result));
    }
    if (call->name == "openat") {
      // openat's first argument is not a descriptor.
      continue;
    }
    if (!terminalFds.contains(call->fd)) continue;
    if (call->name == "read" && call->result == 1 && call->firstString.size() == 1) {
      segments.push_back({call->firstString[0], 0, 0});
    } else if (call->name == "write" && call->result > 0) {
      ++segments.back().writes;
      segments.back().bytes += call->result;
    }
  }
  return segments;
}

Command traced(const Setup& setup, Command command, const std::string& logPath) {
  std::vector<std::string> argv = {setup.options.strace,
                                   "-f",
                                   "-qq",
                                   "-e",
                                   "trace=openat,read,write",
                                   "-s",
                                   "4",
                                   "-o",
                                   logPath,
                                   "--"};
  argv.insert(argv.end(), command.argv.begin(), command.argv.end());
  command.argv = std::move(argv);
  return command;
}

// Runs the program under strace through the quiz; with probes, a key that is no answer is
// typed at every question, the first followed by an idle second.
std::vector<Segment> traceRun(const Setup& setup, const Command& command, bool answersQueries,
                              bool probes, const std::string& logPath) {
  pty::Session session(launchOf(traced(setup, command, logPath), answersQueries));
  if (answersQueries && !awaitStartQueries(session, 10s)) return {};
  const auto quiet = 300ms;
  session.readUntilQuiet(quiet);
  for (std::size_t answer = 0; answer < quizAnswers.size(); ++answer) {
    if (probes) {
      session.type(probeKey);
      session.readUntilQuiet(quiet);
      if (answer == 0) std::this_thread::sleep_for(1s);
    }
    session.type(quizAnswers[answer]);
    session.readUntilQuiet(quiet);
  }
  std::this_thread::sleep_for(1s);  // idle at the score page
  session.type(scorePageKey);
  finish(session);
  return segmentsOf(logPath);
}

struct Counts {
  bool valid = false;
  int startWrites = 0;
  int answers = 0;
  int answerWrites = 0;
  int worstAnswer = 0;
  int probes = 0;
  int probeWrites = 0;
  int endWrites = 0;
};

// The segments in the order typed: the start, then per question an optional probe and the
// answer, then the score page's key.
Counts countsOf(const std::vector<Segment>& segments, bool probes) {
  Counts counts;
  const std::size_t expected = 1 + quizAnswers.size() * (probes ? 2 : 1) + 1;
  if (segments.size() != expected) return counts;
  counts.valid = true;
  counts.startWrites = segments.front().writes;
  for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
    if (probes && segments[i].key == probeKey) {
      ++counts.probes;
      counts.probeWrites += segments[i].writes;
    } else {
      ++counts.answers;
      counts.answerWrites += segments[i].writes;
      counts.worstAnswer = std::max(counts.worstAnswer, segments[i].writes);
    }
  }
  counts.endWrites = segments.back().writes;
  return counts;
}

}  // namespace

void writesFigure(Setup& setup) {
  printFigure(4, "Write system calls to the terminal (strace in the pseudo-terminal)");
  if (setup.options.strace.empty()) {
    printNote("strace is not installed (apt-get install strace); figure left out");
    return;
  }
  const TerminalMode& mode = mode256(setup);
  const Counts quiz = countsOf(
      traceRun(setup, quizCommand(setup, mode), true, true, setup.directory + "/quiz.strace"),
      true);
  const Counts floor = countsOf(
      traceRun(setup, floorCommand(setup), false, false, setup.directory + "/floor.strace"), false);
  const Counts peer = countsOf(
      traceRun(setup, peerCommand(setup, mode), false, false, setup.directory + "/peer.strace"),
      false);
  if (!quiz.valid || !floor.valid) {
    printNote("the traced runs did not go through the quiz; figure left out");
    return;
  }
  const auto perAnswer = [](const Counts& counts) {
    return static_cast<double>(counts.answerWrites) / static_cast<double>(counts.answers);
  };
  printRatio("quiz, writes per screen (13 answers)", perAnswer(quiz), perAnswer(floor), "writes",
             "goal 1");
  printRatio("quiz, most writes for one screen", quiz.worstAnswer, floor.worstAnswer, "");
  char what[100];
  std::snprintf(what, sizeof what, "quiz, writes for %d keys that change nothing", quiz.probes);
  printRatio(what, quiz.probeWrites, 0, "", "goal 0 (1 s idle after the first)");
  printRatio("quiz, start-up writes", quiz.startWrites, floor.startWrites, "",
             "queries, modes, first screen");
  printRatio("quiz, ending writes", quiz.endWrites, floor.endWrites, "",
             "farewell, then modes given back");
  if (peer.valid) {
    printRatio("ncurses peer, writes per screen", perAnswer(peer), perAnswer(floor), "writes");
    printRatio("ncurses peer, start-up writes", peer.startWrites, floor.startWrites, "");
  }
}

}  // namespace veldran::bench
