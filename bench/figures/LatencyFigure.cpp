// Figure 1: from typing an answer into the pseudo-terminal's master side until the last byte
// of the next screen has been read back from it.
//
// The end of a screen is known by its size: each program's screens were recorded once
// beforehand with a key typed only after a quiet period, and every program here draws the
// same screens with the same bytes on every run. A timed screen ends when exactly that many
// bytes have arrived; more or fewer spoil the run, which is then left out and counted.

#include <cstdio>

#include "figures/Figures.h"

namespace veldran::bench {
namespace {

struct Subject {
  std::string_view name;
  Command command;
  bool answersQueries;
  std::vector<std::size_t> screenBytes;
  std::vector<double> samples;
  int spoiledRuns = 0;
};

// The quiz sends its questions before the first screen; the floors send the screen alone.
std::vector<std::size_t> sizesOf(const ScreenStream& stream, bool withQueries = false) {
  std::vector<std::size_t> sizes;
  for (const std::string& screen : stream.screens) sizes.push_back(screen.size());
  if (withQueries) sizes.front() = stream.firstScreenBytes();
  return sizes;
}

// One run through the quiz: the latencies of the thirteen answers, or nothing.
bool timedRun(Subject& subject) {
  pty::Session session(launchOf(subject.command, subject.answersQueries));
  Clock::time_point lastByte;
  if (!session.readExactly(subject.screenBytes[0], lastByte)) return false;
  std::vector<double> samples;
  for (std::size_t answer = 0; answer < quizAnswers.size(); ++answer) {
    const Clock::time_point typed = Clock::now();
    session.type(quizAnswers[answer]);
    if (!session.readExactly(subject.screenBytes[answer + 1], lastByte)) return false;
    samples.push_back(Microseconds(lastByte - typed).count());
  }
  session.type(scorePageKey);
  finish(session);
  subject.samples.insert(subject.samples.end(), samples.begin(), samples.end());
  return true;
}

}  // namespace

void latencyFigure(Setup& setup) {
  printFigure(1, "Key-to-screen latency in a pseudo-terminal (TERM=xterm-256color)");
  const std::size_t index = mode256Index(setup);
  const auto& quiz = setup.quizStreams[index];
  const auto& peer = setup.peerStreams[index];
  std::vector<Subject> subjects;
  subjects.push_back(
      {"quiz", quizCommand(setup, setup.modes[index]), true, sizesOf(*quiz, true), {}, 0});
  subjects.push_back({"floor", floorCommand(setup), false, sizesOf(*quiz), {}, 0});
  Command hopCommand = floorCommand(setup);
  hopCommand.argv.insert(hopCommand.argv.begin() + 1, "--hop");
  subjects.push_back({"floor with a thread hop", hopCommand, false, sizesOf(*quiz), {}, 0});
  if (peer && peer->screens.size() == static_cast<std::size_t>(quizScreenCount)) {
    subjects.push_back(
        {"ncurses peer", peerCommand(setup, setup.modes[index]), false, sizesOf(*peer), {}, 0});
  }
  const int rounds = setup.options.brief ? 4 : 40;
  // The programs take turns, so that whatever the machine does meanwhile falls on all alike.
  for (int round = 0; round < rounds; ++round) {
    for (Subject& subject : subjects) {
      if (!timedRun(subject)) ++subject.spoiledRuns;
    }
  }
  const Subject& quizSubject = subjects[0];
  const Subject& floorSubject = subjects[1];
  const Subject& hopSubject = subjects[2];
  char note[200];
  std::snprintf(note, sizeof note,
                "%zu key presses each (%d runs of 13 answers); a screen ends at its recorded "
                "byte count",
                quizSubject.samples.size(), rounds);
  printNote(note);
  const double floorMedian = median(floorSubject.samples);
  const double floorP99 = percentile(floorSubject.samples, 0.99);
  printRatio("quiz, median", median(quizSubject.samples), floorMedian, "us", "goal <= 1.15x");
  printRatio("quiz, 99th percentile", percentile(quizSubject.samples, 0.99), floorP99, "us",
             "goal <= 1.3x");
  printRatio("floor with a thread hop, median", median(hopSubject.samples), floorMedian, "us",
             "the floor, keys read on a second thread");
  printRatio("quiz median against the hop floor's", median(quizSubject.samples),
             median(hopSubject.samples), "us");
  if (subjects.size() > 3) {
    const Subject& peerSubject = subjects[3];
    printRatio("ncurses peer, median", median(peerSubject.samples), floorMedian, "us");
    printRatio("ncurses peer, 99th percentile", percentile(peerSubject.samples, 0.99), floorP99,
               "us");
    printRatio("quiz median against the peer's", median(quizSubject.samples),
               median(peerSubject.samples), "us", "goal < 1x");
  } else {
    printNote("the ncurses peer did not run");
  }
  for (const Subject& subject : subjects) {
    if (subject.spoiledRuns > 0) {
      std::snprintf(note, sizeof note, "%.*s: %d runs left out (byte count differed or timed out)",
                    static_cast<int>(subject.name.size()), subject.name.data(),
                    subject.spoiledRuns);
      printNote(note);
    }
  }
}

}  // namespace veldran::bench
