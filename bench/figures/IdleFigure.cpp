// Figure 2: what a program costs while it waits for a key, at the first question and at the
// score page. CPU time is the process's CPU clock (all threads, in nanoseconds) read before
// and after the wait; wake-ups are the voluntary and involuntary context switches of all its
// threads (/proc/PID/task/*/status). Each wait starts 50 ms after the screen's last byte,
// so that the program has gone to sleep by then.

#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "figures/Figures.h"

namespace veldran::bench {
namespace {

using namespace std::chrono_literals;

struct Sample {
  double cpuSeconds = 0;
  long long switches = 0;
  Clock::time_point at;
};

double cpuSecondsOf(pid_t pid) {
  clockid_t clock{};
  timespec time{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &time) != 0) return -1;
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

long long contextSwitchesOf(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* directory = opendir(tasks.c_str());
  if (directory == nullptr) return -1;
  long long total = 0;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        total += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  closedir(directory);
  return total;
}

Sample sampleOf(pid_t pid) {
  return {cpuSecondsOf(pid), contextSwitchesOf(pid), Clock::now()};
}

struct Wait {
  double cpuBefore = -1;  // what the program had used when the wait began
  double cpuSeconds = -1;
  long long switches = -1;
  double wallSeconds = 0;
};

Wait idleFor(pid_t pid, std::chrono::milliseconds idle) {
  std::this_thread::sleep_for(50ms);
  const Sample before = sampleOf(pid);
  std::this_thread::sleep_for(idle);
  const Sample after = sampleOf(pid);
  return {before.cpuSeconds, after.cpuSeconds - before.cpuSeconds, after.switches - before.switches,
          std::chrono::duration<double>(after.at - before.at).count()};
}

struct Waits {
  bool ran = false;
  Wait question;
  Wait scorePage;
};

Waits measure(const Command& command, bool answersQueries, const ScreenStream& stream,
              std::chrono::milliseconds idle) {
  Waits waits;
  pty::Session session(launchOf(command, answersQueries));
  Clock::time_point lastByte;
  // The quiz sends its questions before the first screen; the floor sends the screen alone.
  const std::size_t first = answersQueries ? stream.firstScreenBytes() : stream.screens[0].size();
  if (!session.readExactly(first, lastByte)) return waits;
  waits.question = idleFor(session.pid(), idle);
  for (std::size_t answer = 0; answer < quizAnswers.size(); ++answer) {
    session.type(quizAnswers[answer]);
    if (!session.readExactly(stream.screens[answer + 1].size(), lastByte)) return waits;
  }
  waits.scorePage = idleFor(session.pid(), idle);
  session.type(scorePageKey);
  finish(session);
  waits.ran = true;
  return waits;
}

void printWait(std::string_view where, const Wait& program, const Wait& floor) {
  const std::string cpu = std::string(where) + ", CPU time";
  char goal[120];
  std::snprintf(goal, sizeof goal, "%.4f%% of wall; goal < 0.1%% (%.2f ms used before)",
                100.0 * program.cpuSeconds / program.wallSeconds, program.cpuBefore * 1e3);
  printRatio(cpu, program.cpuSeconds * 1e6, floor.cpuSeconds * 1e6, "us", goal);
  const std::string switches = std::string(where) + ", context switches";
  printRatio(switches, static_cast<double>(program.switches), static_cast<double>(floor.switches),
             "", "goal 0");
}

}  // namespace

void idleFigure(Setup& setup) {
  const auto idle = setup.options.brief ? 1000ms : 10000ms;
  char title[120];
  std::snprintf(title, sizeof title,
                "Idle cost: %.0f s waiting at question 1 and at the score page",
                std::chrono::duration<double>(idle).count());
  printFigure(2, title);
  const std::size_t index = mode256Index(setup);
  const ScreenStream& quiz = *setup.quizStreams[index];
  const Waits quizWaits = measure(quizCommand(setup, setup.modes[index]), true, quiz, idle);
  const Waits floorWaits = measure(floorCommand(setup), false, quiz, idle);
  if (!quizWaits.ran || !floorWaits.ran) {
    printNote("the quiz or the floor program did not run through");
    return;
  }
  printNote("floor: the floor program waiting the same way (it blocks in one read)");
  printWait("quiz at question 1", quizWaits.question, floorWaits.question);
  printWait("quiz at the score page", quizWaits.scorePage, floorWaits.scorePage);
  const auto& peer = setup.peerStreams[index];
  if (peer && peer->screens.size() == static_cast<std::size_t>(quizScreenCount)) {
    const Waits peerWaits = measure(peerCommand(setup, setup.modes[index]), false, *peer, idle);
    if (peerWaits.ran) {
      printWait("ncurses peer at question 1", peerWaits.question, floorWaits.question);
      printWait("ncurses peer at the score page", peerWaits.scorePage, floorWaits.scorePage);
    }
  }
}

}  // namespace veldran::bench
