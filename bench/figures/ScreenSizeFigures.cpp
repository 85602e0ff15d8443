// What the terminal's size costs. Figure 9: the bytes of the question screens, each drawn
// over the one before, on terminals of 80x25, 200x60 and 2000x1000, against the 80x25 ones of
// the same run: the same where the terminal erases in the background colour, more where it
// does not (tmux). Figure 10: a thousand resizes within a second while the quiz waits at
// question 1, against the thousand it was sent: how many times the screen was painted afresh.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "figures/Figures.h"
#include "platform/common/ScreenEncoder.h"

namespace veldran::bench {
namespace {

using namespace std::chrono_literals;

// Questions 2 to 13, each after the screen before it, once the first screen has been drawn.
std::size_t questionBytes(const Setup& setup, int rows, int columns, bool erases) {
  platform::ScreenEncoder encoder({platform::ColorMode::Palette256, erases});
  encoder.resize(rows, columns);
  std::string bytes;
  encoder.encode(setup.screens.front().screen, bytes);
  std::size_t total = 0;
  for (std::size_t screen = 1; screen < 13 && screen < setup.screens.size(); ++screen) {
    bytes.clear();
    encoder.encode(setup.screens[screen].screen, bytes);
    total += bytes.size();
  }
  return total;
}

void widthFigure(const Setup& setup) {
  printFigure(9, "Bytes of questions 2 to 13 by terminal size, against 80x25");
  for (const bool erases : {true, false}) {
    const double narrow = static_cast<double>(questionBytes(setup, 25, 80, erases));
    for (const auto& [rows, columns] : {std::pair{60, 200}, std::pair{1000, 2000}}) {
      char what[96];
      std::snprintf(what, sizeof what, "%dx%d, %s", columns, rows,
                    erases ? "erasing in the background colour" : "without (tmux)");
      printRatio(what, static_cast<double>(questionBytes(setup, rows, columns, erases)), narrow,
                 "B", erases ? "goal <= 1.1x" : "");
    }
  }
}

// How often the title bar was drawn in what the quiz sent.
std::size_t paintsIn(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find("Quorblaxitude"); at != std::string_view::npos;
       at = bytes.find("Quorblaxitude", at + 1)) {
    ++count;
  }
  return count;
}

void resizeFigure(const Setup& setup) {
  printFigure(10, "A thousand resizes within a second at question 1");
  constexpr int resizes = 1000;
  pty::Session session(launchOf(quizCommand(setup, mode256(setup)), true));
  const ScreenStream& stream = *setup.quizStreams[mode256Index(setup)];
  Clock::time_point lastByte;
  if (!session.readExactly(stream.firstScreenBytes(), lastByte)) {
    printNote("the quiz did not show question 1");
    return;
  }
  const std::size_t before = session.transcript().size();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < resizes; ++i) {
    // Alternating sizes, every one of them large enough for the grid; the last is 80x25.
    // Spread evenly over 0.95 s, taking in what is drawn meanwhile.
    session.resize(i % 2 == 0 ? 30 : 25, i % 2 == 0 ? 100 : 80);
    const Clock::time_point next = start + std::chrono::microseconds(950 * (i + 1));
    while (Clock::now() < next) session.pump(0ms);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  session.readUntilQuiet(300ms);
  const std::size_t paints = paintsIn(std::string_view(session.transcript()).substr(before));
  char note[96];
  std::snprintf(note, sizeof note, "%d resizes in %.2f s; goal at most 60", resizes, seconds);
  // The floor: the frames of a 60 Hz display while the storm lasted.
  printRatio("screens painted afresh, against the frames", static_cast<double>(paints),
             std::ceil(seconds * 60), "", note);
  session.type(allKeys());
  finish(session);
}

}  // namespace

void screenSizeFigures(Setup& setup, bool widths, bool resizes) {
  if (widths && !setup.screens.empty()) widthFigure(setup);
  if (resizes && setup.quizStreams[mode256Index(setup)]) resizeFigure(setup);
}

}  // namespace veldran::bench
