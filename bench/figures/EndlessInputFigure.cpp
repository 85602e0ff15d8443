// Figure 11: input that never runs dry. From typing the break chord (Ctrl+\) at question 1 until
// "*Break*" has arrived in the pseudo-terminal, with `yes` on standard input, against the same
// break with the keys read from the terminal, where the program waits for them. And the time
// to read a large redirected file of NUL bytes, none of them an answer, to its end, without a
// terminal, against cat reading the same file.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "figures/Figures.h"

namespace veldran::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view breakChord = "\x1c";
constexpr auto breakGiveUp = 5s;

struct Breaks {
  std::vector<double> milliseconds;
  int missed = 0;  // no break within the give-up time
};

// One run: waits for question 1, types the break and times it to "*Break*"; nothing when the
// program did not get that far.
std::optional<double> timedBreak(const Command& command) {
  pty::Session session(launchOf(command, true));
  if (!awaitStartQueries(session)) return std::nullopt;
  if (!session.waitUntil(
          [&] { return session.transcript().find("Choose a, b or c:") != std::string::npos; },
          breakGiveUp)) {
    return std::nullopt;
  }
  const std::size_t before = session.transcript().size();
  const Clock::time_point typed = Clock::now();
  session.type(breakChord);
  const bool broke = session.waitUntil(
      [&] { return session.transcript().find("*Break*", before) != std::string::npos; },
      breakGiveUp);
  const Clock::time_point shown = Clock::now();
  // Where the keys come from the terminal the closing prompt waits for one after its pause;
  // the session's end ends the program there.
  if (!broke) return -1.0;
  return std::chrono::duration<double, std::milli>(shown - typed).count();
}

Breaks breaksOf(const Command& command, int rounds) {
  Breaks breaks;
  for (int round = 0; round < rounds; ++round) {
    const std::optional<double> sample = timedBreak(command);
    if (!sample || *sample < 0) {
      ++breaks.missed;
    } else {
      breaks.milliseconds.push_back(*sample);
    }
  }
  return breaks;
}

// The wall time of program < input > /dev/null in a session of its own, no terminal; nothing
// when it failed.
std::optional<double> secondsToRead(const std::vector<std::string>& argv,
                                    const std::string& input) {
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    setsid();
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void breakFigure(const Setup& setup) {
  const int rounds = setup.options.brief ? 3 : 20;
  const Command fromTerminal = quizCommand(setup, mode256(setup));
  Command fromYes = fromTerminal;
  fromYes.argv = {"/bin/sh", "-c", "yes | exec \"$0\"", setup.options.program};
  const Breaks endless = breaksOf(fromYes, rounds);
  const Breaks waiting = breaksOf(fromTerminal, rounds);
  char note[160];
  std::snprintf(note, sizeof note,
                "%d breaks each; floor: the same break with the keys read from the terminal; "
                "missed (no *Break* within 5 s): %d with yes, %d from the terminal",
                rounds, endless.missed, waiting.missed);
  printNote(note);
  if (endless.milliseconds.empty() || waiting.milliseconds.empty()) {
    printNote("no break was timed");
    return;
  }
  printRatio("Ctrl+\\ to *Break*, yes on stdin, median", median(endless.milliseconds),
             median(waiting.milliseconds), "ms", "goal < 100 ms");
  printRatio("Ctrl+\\ to *Break*, yes on stdin, worst", percentile(endless.milliseconds, 1.0),
             percentile(waiting.milliseconds, 1.0), "ms", "goal < 100 ms");
}

void readFigure(const Setup& setup) {
  const std::size_t megabytes = setup.options.brief ? 16 : 256;
  const std::string file = setup.directory + "/nul-bytes";
  {
    std::ofstream out(file, std::ios::binary);
    const std::string block(std::size_t{1} << 20, '\0');
    for (std::size_t i = 0; i < megabytes; ++i)
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const int rounds = setup.options.brief ? 1 : 3;
  std::vector<double> quiz;
  std::vector<double> floor;
  for (int round = 0; round < rounds; ++round) {
    if (const auto seconds = secondsToRead({setup.options.program}, file)) {
      quiz.push_back(*seconds);
    }
    if (const auto seconds = secondsToRead({"/bin/cat"}, file)) floor.push_back(*seconds);
  }
  if (!setup.options.keepFiles) std::remove(file.c_str());
  if (quiz.empty() || floor.empty()) {
    printNote("the quiz or cat did not read the file to its end");
    return;
  }
  char note[160];
  std::snprintf(note, sizeof note,
                "%zu MiB of NUL bytes on stdin, no terminal, best of %d; floor: cat reading it",
                megabytes, rounds);
  printNote(note);
  const double best = percentile(quiz, 0.0);
  printRatio("reading the whole file", best * 1e3, percentile(floor, 0.0) * 1e3, "ms");
  printRatio("per byte", best * 1e9 / static_cast<double>(megabytes << 20),
             percentile(floor, 0.0) * 1e9 / static_cast<double>(megabytes << 20), "ns");
}

}  // namespace

void endlessInputFigure(Setup& setup) {
  printFigure(11, "Endless redirected input: the break, and the reading itself");
  breakFigure(setup);
  readFigure(setup);
}

}  // namespace veldran::bench
