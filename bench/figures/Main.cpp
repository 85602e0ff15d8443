// Prints every figure of the quiz program against its floor:
//   veldran_figures [--brief] [--only N,...] [--program PATH] [--floor PATH] [--peer PATH]
//                   [--start-floor PATH] [--strace PATH] [--keep-files]
// --brief runs each figure once, quickly. The exit status is 0 whatever the figures are.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "figures/Figures.h"
#include "platform/linux/TerminalCapabilities.h"

#ifndef VELDRAN_PROGRAM
// The build may define these four paths; parseOptions starts from them and the command line
// replaces them.
#define VELDRAN_PROGRAM ""
#endif
#ifndef VELDRAN_FLOOR
#define VELDRAN_FLOOR ""
#endif
#ifndef VELDRAN_START_FLOOR
#define VELDRAN_START_FLOOR ""
#endif
#ifndef VELDRAN_PEER
#define VELDRAN_PEER ""
#endif

namespace veldran::bench {
namespace {

// Tries three fixed places and does not search PATH. With no executable found the result is empty,
// which main prints as not installed.
std::string findStrace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// Each mode's colours and erase behaviour come from detectCapabilities, given the same TERM and
// COLORTERM that quizCommand later sets. The order of the modes here is also the order of
// setup.quizStreams and setup.peerStreams.
std::vector<TerminalMode> terminalModes() {
  struct Wanted {
    std::string_view name;
    std::string_view term;
    std::optional<std::string_view> colorTerm;
  };
  const Wanted wanted[] = {
      {"truecolor", "xterm-256color", "truecolor"},
      {"256", "xterm-256color", std::nullopt},
      {"16", "xterm", std::nullopt},
  };
  std::vector<TerminalMode> modes;
  for (const Wanted& mode : wanted) {
    // A string_view need not end in a null, so both values are copied into strings that outlive
    // the call below. An absent COLORTERM goes in as a null pointer, which keeps unset apart from
    // empty.
    const std::string term(mode.term);
    const std::string colorTerm(mode.colorTerm.value_or(""));
    const platform::TerminalCapabilities capabilities = platform::detectCapabilities(
        {term.c_str(), mode.colorTerm ? colorTerm.c_str() : nullptr, nullptr});
    modes.push_back({mode.name, mode.term, mode.colorTerm, capabilities.colors,
                     capabilities.backgroundColorErase});
  }
  return modes;
}

// Each screen is a four-byte length in the machine's own byte order, then its bytes, with no
// header or count: a screen of 300 bytes takes 304. The start-up queries are not written, so what
// the floor replays is the screens alone.
void writeFloorScreens(const std::string& path, const ScreenStream& stream) {
  std::ofstream file(path, std::ios::binary);
  for (const std::string& screen : stream.screens) {
    const auto length = static_cast<std::uint32_t>(screen.size());
    file.write(reinterpret_cast<const char*>(&length), sizeof length);
    file.write(screen.data(), static_cast<std::streamsize>(screen.size()));
  }
}

// Two bytes a cell, character then attribute, row by row and with no lengths or separators, so a
// reader has to know the grid's size to find where a screen ends.
void writePeerScreens(const std::string& path, const std::vector<QuizScreen>& screens) {
  std::ofstream file(path, std::ios::binary);
  for (const QuizScreen& screen : screens) {
    for (int row = 1; row <= console::screenRows; ++row) {
      for (int column = 1; column <= console::screenColumns; ++column) {
        const console::Cell& cell = screen.screen.cell(row, column);
        file.put(static_cast<char>(cell.character));
        file.put(static_cast<char>(cell.attribute));
      }
    }
  }
}

// An empty list, as when --only is not given, selects every figure.
bool wanted(const Options& options, int figure) {
  return options.only.empty() || std::ranges::find(options.only, figure) != options.only.end();
}

// A later option replaces an earlier one, except that the numbers of repeated --only options add
// up. An unknown argument gives no options at all, and main then exits with status 2.
std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  options.program = VELDRAN_PROGRAM;
  options.floor = VELDRAN_FLOOR;
  options.startFloor = VELDRAN_START_FLOOR;
  options.peer = VELDRAN_PEER;
  options.strace = findStrace();
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Steps i past the value, so the loop does not read it as an option: for "--floor f --brief",
    // i goes from 1 to 2 here and the loop goes on at 3. After the last argument the value is
    // empty.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (argument == "--brief") {
      options.brief = true;
    } else if (argument == "--program") {
      options.program = value();
    } else if (argument == "--floor") {
      options.floor = value();
    } else if (argument == "--start-floor") {
      options.startFloor = value();
    } else if (argument == "--peer") {
      options.peer = value();
    } else if (argument == "--strace") {
      options.strace = value();
    } else if (argument == "--keep-files") {
      options.keepFiles = true;
    } else if (argument == "--only") {
      std::stringstream list(value());
      std::string number;
      while (std::getline(list, number, ',')) options.only.push_back(std::atoi(number.c_str()));
    } else {
      std::cerr << "unknown argument: " << argument << "\n";
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

// The answers come first and the score page's key last, the order in which the quiz takes them.
// These fourteen keys make fifteen screens: one before any key and one for each.
std::string allKeys() {
  std::string keys(quizAnswers);
  keys.push_back(scorePageKey);
  return keys;
}

Command quizCommand(const Setup& setup, const TerminalMode& mode) {
  Command command;
  command.argv = {setup.options.program};
  // A variable without a value is removed from the environment. Otherwise a COLORTERM or NO_COLOR
  // inherited from the caller's shell could change the mode being measured, and an inherited
  // LC_ALL would override LANG.
  command.environment = {
      {"TERM", std::string(mode.term)},
      {"COLORTERM",
       mode.colorTerm ? std::optional<std::string>(std::string(*mode.colorTerm)) : std::nullopt},
      {"NO_COLOR", std::nullopt},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", std::nullopt},
  };
  return command;
}

// Keeps the quiz's 256-colour environment and replaces only the arguments. The program must stay
// first and the screens file after it, since startFloorCommand swaps the front and latencyFigure
// inserts "--hop" behind it.
Command floorCommand(const Setup& setup) {
  Command command = quizCommand(setup, mode256(setup));
  command.argv = {setup.options.floor, setup.floorScreens};
  return command;
}

Command startFloorCommand(const Setup& setup) {
  Command command = floorCommand(setup);
  command.argv.front() = setup.options.startFloor;
  return command;
}

Command peerCommand(const Setup& setup, const TerminalMode& mode) {
  Command command = quizCommand(setup, mode);
  command.argv = {setup.options.peer, setup.peerScreens};
  return command;
}

// The index serves setup.modes, setup.quizStreams and setup.peerStreams alike, because main adds
// one entry to each per mode.
std::size_t mode256Index(const Setup& setup) {
  for (std::size_t i = 0; i < setup.modes.size(); ++i) {
    if (setup.modes[i].name == "256") return i;
  }
  return 0;
}

// The reference points into setup.modes, which must not be empty, and holds only until that vector
// changes.
const TerminalMode& mode256(const Setup& setup) {
  return setup.modes[mode256Index(setup)];
}

}  // namespace veldran::bench

int main(int argc, char** argv) {
  using namespace veldran::bench;
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) return 2;
  Setup setup;
  setup.options = *options;
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array. The unique
  // name keeps runs at the same time out of each other's files.
  char directory[] = "/tmp/veldran-figures.XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  setup.directory = directory;
  setup.floorScreens = setup.directory + "/floor-screens";
  setup.peerScreens = setup.directory + "/peer-screens";
  setup.answersFile = setup.directory + "/answers";
  // The unnamed stream ends with this statement, which flushes and closes the file before a child
  // opens it.
  std::ofstream(setup.answersFile) << allKeys();

  std::printf("veldran figures (%s run)\n", setup.options.brief ? "brief" : "full");
  std::printf("  program %s\n  floor   %s\n  peer    %s\n  strace  %s\n",
              setup.options.program.c_str(), setup.options.floor.c_str(),
              setup.options.peer.c_str(),
              setup.options.strace.empty() ? "(not installed)" : setup.options.strace.c_str());

  setup.screens = captureQuizScreens();
  if (setup.screens.empty()) {
    std::printf("the quiz did not show its fifteen screens on the fake machine; no figures\n");
    return 0;
  }
  // This has to come before the recordings below, where the peer is given the file's path.
  writePeerScreens(setup.peerScreens, setup.screens);
  setup.modes = terminalModes();

  // One run of the quiz and of the peer in each mode, a key typed each time the output has
  // been quiet for a while: the bytes of every screen, and what the floor program replays.
  const auto quiet = std::chrono::milliseconds(setup.options.brief ? 60 : 100);
  for (const TerminalMode& mode : setup.modes) {
    // A failed recording still adds an empty entry, so the indices stay in step with the modes.
    setup.quizStreams.push_back(recordScreens(quizCommand(setup, mode), true, allKeys(), quiet));
    setup.peerStreams.push_back(recordScreens(peerCommand(setup, mode), false, allKeys(), quiet));
  }
  const std::optional<ScreenStream>& reference = setup.quizStreams[mode256Index(setup)];
  // Only the quiz's 256-colour recording is required, as the floor replays it and the figures take
  // their byte counts from it. A missing peer stops nothing here.
  if (!reference || reference->screens.size() != static_cast<std::size_t>(quizScreenCount)) {
    std::printf("the quiz did not run in the pseudo-terminal; no figures\n");
    return 0;
  }
  writeFloorScreens(setup.floorScreens, *reference);

  if (wanted(setup.options, 1)) latencyFigure(setup);
  if (wanted(setup.options, 2)) idleFigure(setup);
  if (wanted(setup.options, 3)) bytesFigure(setup);
  if (wanted(setup.options, 4)) writesFigure(setup);
  // Figures 5 and 6 come from the same runs, so asking for either prints both.
  if (wanted(setup.options, 5) || wanted(setup.options, 6)) runFigures(setup);
  if (wanted(setup.options, 8)) threadsFigure(setup);
  if (wanted(setup.options, 9) || wanted(setup.options, 10)) {
    screenSizeFigures(setup, wanted(setup.options, 9), wanted(setup.options, 10));
  }
  if (wanted(setup.options, 11)) endlessInputFigure(setup);

  if (setup.options.keepFiles) {
    std::printf("\nscratch files kept in %s\n", setup.directory.c_str());
  } else {
    // With an error code remove_all reports failure without throwing, so a leftover file does not
    // change the exit status.
    std::error_code ignored;
    std::filesystem::remove_all(setup.directory, ignored);
  }
  return 0;
}
