#pragma once
// The figures of the quiz program and the floors they are measured against, all in one run.
// Every figure prints its value, its floor and the ratio; none of them fails the run.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/Pty.h"
#include "platform/common/ColorMode.h"
#include "support/QuizScreens.h"

namespace veldran::bench {

struct Options {
  bool brief = false;
  std::string program;     // the quiz
  std::string floor;       // the floor program
  std::string startFloor;  // the start-up floor program, in C
  std::string peer;        // the ncurses peer
  std::string strace;      // empty when strace is not there
  std::string trueProgram = "/bin/true";
  std::vector<int> only;   // the figures to run; all when empty
  bool keepFiles = false;  // leave the scratch files for a look afterwards
};

// A terminal type as the environment names it, and the colour mode the quiz picks for it.
struct TerminalMode {
  std::string_view name;
  std::string_view term;
  std::optional<std::string_view> colorTerm;
  platform::ColorMode colors;
  bool backgroundColorErase;
};

struct Setup {
  Options options;
  std::string directory;     // scratch files of this run
  std::string floorScreens;  // the floor program's screens: the quiz's own bytes in 256 colours
  std::string peerScreens;   // the cells of every screen, for the ncurses peer
  std::string answersFile;   // the answers and the score page's key, for the scripted run
  std::vector<QuizScreen> screens;
  std::vector<TerminalMode> modes;
  // The quiz's bytes in the pty for each mode, as recorded with quiet periods.
  std::vector<std::optional<ScreenStream>> quizStreams;
  std::vector<std::optional<ScreenStream>> peerStreams;
};

// The keys that lead through the whole quiz and end it.
std::string allKeys();

Command quizCommand(const Setup& setup, const TerminalMode& mode);
Command floorCommand(const Setup& setup);
Command startFloorCommand(const Setup& setup);
Command peerCommand(const Setup& setup, const TerminalMode& mode);
const TerminalMode& mode256(const Setup& setup);
std::size_t mode256Index(const Setup& setup);

void latencyFigure(Setup& setup);
void idleFigure(Setup& setup);
void bytesFigure(Setup& setup);
void writesFigure(Setup& setup);
void runFigures(Setup& setup);
void threadsFigure(Setup& setup);
void screenSizeFigures(Setup& setup, bool widths, bool resizes);
void endlessInputFigure(Setup& setup);

// Printing.
void printFigure(int number, std::string_view title);
void printNote(std::string_view text);
// One figure against its floor: value, floor, their ratio, and the goal.
void printRatio(std::string_view what, double value, double floor, std::string_view unit,
                std::string_view goal = {});
std::string formatValue(double value, std::string_view unit);

// Statistics.
double percentile(std::vector<double> values, double fraction);
double median(std::vector<double> values);

using Microseconds = std::chrono::duration<double, std::micro>;

}  // namespace veldran::bench
