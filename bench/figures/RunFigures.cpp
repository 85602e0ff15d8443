// Figures 5 and 6: the whole quiz run from a file of answers into a file, with no terminal
// at all (a new session, so no controlling terminal), against /bin/true run the same way;
// the start-up to the first screen in the pseudo-terminal against /bin/true there; and the
// peak resident memory of those runs.
//
// The children are made with fork, whose copy of this process's memory counts only the
// pages it really holds; /bin/true, measured the same way, shows what that leaves in
// ru_maxrss. The resident peak at the score page is also read from /proc/PID/status
// (VmHWM), which counts the program's own memory alone.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "figures/Figures.h"

namespace veldran::bench {
namespace {

struct Run {
  bool ok = false;
  double wallMicroseconds = 0;
  long maxResidentKiB = 0;
};

Run scriptedRun(const std::string& program, const std::string& answers, const std::string& output) {
  Run run;
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    setsid();
    const int in = open(answers.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    close(in);
    close(out);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wallMicroseconds = Microseconds(Clock::now() - start).count();
  run.maxResidentKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// From starting the program in a new pseudo-terminal to the last byte of its first screen.
Run startUpRun(const Command& command, bool answersQueries, std::size_t firstScreenBytes,
               std::string_view keysAfter) {
  Run run;
  pty::Session session(launchOf(command, answersQueries));
  Clock::time_point lastByte;
  if (!session.readExactly(firstScreenBytes, lastByte)) return run;
  run.wallMicroseconds = Microseconds(lastByte - session.startTime()).count();
  session.type(keysAfter);
  run.maxResidentKiB = finish(session).ru_maxrss;
  run.ok = true;
  return run;
}

// From starting /bin/true in a new pseudo-terminal until it has ended and been waited for.
Run trueInPty(const Setup& setup) {
  Run run;
  Command command = quizCommand(setup, mode256(setup));
  command.argv = {setup.options.trueProgram};
  pty::Session session(launchOf(command, false));
  run.maxResidentKiB = finish(session).ru_maxrss;
  run.wallMicroseconds = Microseconds(Clock::now() - session.startTime()).count();
  run.ok = true;
  return run;
}

long statusKiB(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

struct Series {
  std::vector<double> wall;
  long maxResidentKiB = 0;
  int failed = 0;
  void add(const Run& run) {
    if (!run.ok) {
      ++failed;
      return;
    }
    wall.push_back(run.wallMicroseconds);
    maxResidentKiB = std::max(maxResidentKiB, run.maxResidentKiB);
  }
};

void printFailures(std::string_view what, const Series& series) {
  if (series.failed == 0) return;
  char note[120];
  std::snprintf(note, sizeof note, "%.*s: %d runs failed", static_cast<int>(what.size()),
                what.data(), series.failed);
  printNote(note);
}

}  // namespace

void runFigures(Setup& setup) {
  const int scriptedRuns = setup.options.brief ? 20 : 200;
  const int ptyRuns = setup.options.brief ? 10 : 50;
  const std::string output = setup.directory + "/scripted-output";
  Series quizScripted;
  Series trueScripted;
  for (int i = 0; i < scriptedRuns; ++i) {
    quizScripted.add(scriptedRun(setup.options.program, setup.answersFile, output));
    trueScripted.add(scriptedRun(setup.options.trueProgram, setup.answersFile, output));
  }
  const ScreenStream& stream = *setup.quizStreams[mode256Index(setup)];
  // The quiz's first screen comes with its modes and questions before it; the floors write
  // the screen alone.
  const std::size_t firstScreen = stream.screens.front().size();
  const std::size_t quizFirstScreen = stream.firstScreenBytes();
  Series quizStartUp;
  Series silentStartUp;
  Series floorStartUp;
  Series trueStartUp;
  for (int i = 0; i < ptyRuns; ++i) {
    quizStartUp.add(
        startUpRun(quizCommand(setup, mode256(setup)), true, quizFirstScreen, allKeys()));
    silentStartUp.add(
        startUpRun(quizCommand(setup, mode256(setup)), false, quizFirstScreen, allKeys()));
    floorStartUp.add(startUpRun(startFloorCommand(setup), false, firstScreen, allKeys()));
    trueStartUp.add(trueInPty(setup));
  }

  printFigure(5, "Whole scripted run and start-up, against /bin/true run the same way");
  char note[160];
  std::snprintf(note, sizeof note,
                "scripted: setsid, answers from a file, output to a file, %d runs each; "
                "start-up: %d runs in the pty",
                scriptedRuns, ptyRuns);
  printNote(note);
  const double quizMedian = median(quizScripted.wall);
  const double trueMedian = median(trueScripted.wall);
  std::snprintf(note, sizeof note, "%+.0f us; goal within 500 us", quizMedian - trueMedian);
  printRatio("scripted whole run, median", quizMedian, trueMedian, "us", note);
  printRatio("scripted whole run, 99th percentile", percentile(quizScripted.wall, 0.99),
             percentile(trueScripted.wall, 0.99), "us");
  const double startMedian = median(quizStartUp.wall);
  const double trueStartMedian = median(trueStartUp.wall);
  std::snprintf(note, sizeof note, "%+.0f us; goal within 350 us", startMedian - trueStartMedian);
  printRatio("pty start-up to first screen, median", startMedian, trueStartMedian, "us", note);
  const double silentMedian = median(silentStartUp.wall);
  std::snprintf(note, sizeof note, "%+.0f us; goal within 350 us, and 5 ms from the start",
                silentMedian - trueStartMedian);
  printRatio("the same, a terminal that never answers", silentMedian, trueStartMedian, "us", note);
  const double cProgramMedian = median(floorStartUp.wall);
  std::snprintf(note, sizeof note, "%+.0f us", cProgramMedian - trueStartMedian);
  printRatio("C floor program to its first screen", cProgramMedian, trueStartMedian, "us", note);
  printFailures("scripted quiz", quizScripted);
  printFailures("scripted /bin/true", trueScripted);
  printFailures("quiz start-up", quizStartUp);
  printFailures("quiz start-up without replies", silentStartUp);
  printFailures("floor start-up", floorStartUp);

  // The resident peak at the score page, from the program's own memory map.
  long scorePagePeak = -1;
  long scorePageNow = -1;
  {
    pty::Session session(launchOf(quizCommand(setup, mode256(setup)), true));
    Clock::time_point lastByte;
    bool ok = session.readExactly(stream.firstScreenBytes(), lastByte);
    for (std::size_t answer = 0; ok && answer < quizAnswers.size(); ++answer) {
      session.type(quizAnswers[answer]);
      ok = session.readExactly(stream.screens[answer + 1].size(), lastByte);
    }
    if (ok) {
      scorePagePeak = statusKiB(session.pid(), "VmHWM:");
      scorePageNow = statusKiB(session.pid(), "VmRSS:");
    }
    session.type(scorePageKey);
    finish(session);
  }

  printFigure(6, "Peak resident memory");
  printRatio("scripted whole run, ru_maxrss", static_cast<double>(quizScripted.maxResidentKiB),
             static_cast<double>(trueScripted.maxResidentKiB), "KiB", "goal < 2560 KiB");
  printRatio("pty run, ru_maxrss", static_cast<double>(quizStartUp.maxResidentKiB),
             static_cast<double>(trueStartUp.maxResidentKiB), "KiB", "goal < 2560 KiB");
  printRatio("pty run at the score page, VmHWM", static_cast<double>(scorePagePeak),
             static_cast<double>(trueStartUp.maxResidentKiB), "KiB", "floor: /bin/true");
  printRatio("pty run at the score page, VmRSS", static_cast<double>(scorePageNow),
             static_cast<double>(trueStartUp.maxResidentKiB), "KiB");
  printRatio("floor program in the pty, ru_maxrss",
             static_cast<double>(floorStartUp.maxResidentKiB),
             static_cast<double>(trueStartUp.maxResidentKiB), "KiB");
}

}  // namespace veldran::bench
