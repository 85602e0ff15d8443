// Figure 3: the bytes each screen costs. The quiz's renderer is run in-process on the same
// screens the quiz shows (the real quiz script on the fake machine) and held against two
// yardsticks computed here: repainting all 2000 cells in the same colour encoding, and the
// lower bound of the changed cells alone (see support/ScreenCost.h for its exact rules).
// The bytes actually read back from the pseudo-terminal, the quiz's and the ncurses peer's,
// come from the recorded runs.

#include <algorithm>
#include <cstdio>

#include "figures/Figures.h"
#include "support/ScreenCost.h"

namespace veldran::bench {
namespace {

// Prices the quiz's screens for one terminal mode after another and prints the comparison. costsOf
// sends the screens in order through one encoder and two bounds, filling parallel vectors indexed
// by screen; bytesFigure turns these into ratios of totals, the worst single screen and a table.
// ptyMatches holds the kept bytes against the recorded run. A recording may be absent: its ratio
// or note is then left out and its table columns show 0.
struct ScreenCosts {
  std::vector<std::size_t> renderer;
  std::vector<std::size_t> bound;
  // Differs from bound only where the mode erases in the background colour; elsewhere both are
  // computed with the same arguments.
  std::vector<std::size_t> erasingBound;
  std::vector<std::size_t> full;
  // The bytes themselves, since ptyMatches compares contents and not just sizes.
  std::vector<std::string> rendered;
};

ScreenCosts costsOf(const Setup& setup, const TerminalMode& mode) {
  ScreenCosts costs;
  const platform::EncoderOptions options{mode.colors, mode.backgroundColorErase};
  // The encoder and the two bounds live outside the loop because each screen is priced as a change
  // from the one before. Making them anew for each screen, or visiting the screens in another
  // order, would measure something else.
  platform::ScreenEncoder encoder(options);
  encoder.resize(console::screenRows, console::screenColumns);
  ChangedCellsBound bound(mode.colors, false);
  ChangedCellsBound erasingBound(mode.colors, mode.backgroundColorErase);
  for (const QuizScreen& screen : setup.screens) {
    std::string out;
    encoder.encode(screen.screen, out);
    costs.renderer.push_back(out.size());
    costs.rendered.push_back(out);
    costs.bound.push_back(bound.next(screen.screen));
    costs.erasingBound.push_back(erasingBound.next(screen.screen));
    // Takes nothing from the encoder's state, so the previous screen earns no saving here; the
    // shared options keep the colour encoding equal on both sides of the ratio.
    costs.full.push_back(encodeFullRepaint(screen.screen, options).size());
  }
  return costs;
}

double sum(const std::vector<std::size_t>& values) {
  double total = 0;
  for (const std::size_t value : values) total += static_cast<double>(value);
  return total;
}

// Whether the pty showed what the renderer computed: the middle screens byte for byte, the
// first after the program's modes, the last before its ending.
bool ptyMatches(const ScreenStream& stream, const ScreenCosts& costs) {
  // Also keeps the index into costs.rendered below within range.
  if (stream.screens.size() != costs.rendered.size()) return false;
  for (std::size_t i = 0; i < stream.screens.size(); ++i) {
    const std::string& pty = stream.screens[i];
    const std::string& rendered = costs.rendered[i];
    const bool first = i == 0;
    const bool last = i + 1 == stream.screens.size();
    // Of 15 screens, number 0 is compared as a tail, 14 as a head and 1 to 13 for equality. A lone
    // screen is both first and last and must pass both tests.
    if (first && !pty.ends_with(rendered)) return false;
    if (last && !pty.starts_with(rendered)) return false;
    if (!first && !last && pty != rendered) return false;
  }
  return true;
}

}  // namespace

// Needs an entry in quizStreams and peerStreams for every mode, even if an empty optional, because
// all three vectors are indexed by m.
void bytesFigure(Setup& setup) {
  printFigure(3,
              "Bytes per screen against the changed cells' lower bound, a full repaint and "
              "the ncurses peer");
  for (std::size_t m = 0; m < setup.modes.size(); ++m) {
    const TerminalMode& mode = setup.modes[m];
    const ScreenCosts costs = costsOf(setup, mode);
    char heading[160];
    // The names are string_views, which need not end in a NUL, so each is passed with its length,
    // as the int that %.*s requires. Without a colorTerm the length is 0 and nothing is printed
    // for it.
    std::snprintf(heading, sizeof heading, "-- %.*s: TERM=%.*s%s%.*s, the quiz draws %s",
                  static_cast<int>(mode.name.size()), mode.name.data(),
                  static_cast<int>(mode.term.size()), mode.term.data(),
                  mode.colorTerm ? " COLORTERM=" : "",
                  mode.colorTerm ? static_cast<int>(mode.colorTerm->size()) : 0,
                  mode.colorTerm ? mode.colorTerm->data() : "", colorModeName(mode.colors));
    printNote(heading);
    double worst = 0;
    std::size_t worstScreen = 0;
    // Where blank row ends can be erased, the renderer may come in under the plain bound, so the
    // worst screen is sought against the bound that allows for erasing.
    const std::vector<std::size_t>& tightest =
        mode.backgroundColorErase ? costs.erasingBound : costs.bound;
    for (std::size_t i = 0; i < costs.bound.size(); ++i) {
      const double ratio =
          static_cast<double>(costs.renderer[i]) / static_cast<double>(tightest[i]);
      // Strictly greater, so the earliest of equal screens is kept: 120 bytes against a bound of
      // 100 gives 1.2, and a later 1.2 does not replace it.
      if (ratio > worst) {
        worst = ratio;
        worstScreen = i;
      }
    }
    // A ratio of totals, in which long screens weigh more: 100 over 50 and 1000 over 1000 bytes
    // give 1100 / 1050, about 1.05, not the mean of 1.5.
    printRatio("15 screens, renderer / lower bound", sum(costs.renderer), sum(costs.bound), "B",
               "goal <= 1.15x");
    if (mode.backgroundColorErase) {
      printRatio("15 screens, renderer / bound with erase", sum(costs.renderer),
                 sum(costs.erasingBound), "B", "blank row ends erasable");
    }
    char what[80];
    std::snprintf(what, sizeof what, "worst screen, %.*s",
                  static_cast<int>(setup.screens[worstScreen].name.size()),
                  setup.screens[worstScreen].name.data());
    printRatio(what, static_cast<double>(costs.renderer[worstScreen]),
               static_cast<double>(tightest[worstScreen]), "B",
               mode.backgroundColorErase ? "against its bound with erase" : "against its bound");
    printRatio("15 screens, renderer / full repaints", sum(costs.renderer), sum(costs.full), "B");
    const auto& quiz = setup.quizStreams[m];
    const auto& peer = setup.peerStreams[m];
    if (quiz) {
      printNote(ptyMatches(*quiz, costs)
                    ? "   the pty carried exactly the renderer's bytes for every screen"
                    : "   the pty did NOT carry the renderer's bytes (see the table)");
    }
    if (quiz && peer) {
      printRatio("whole run in the pty, quiz / ncurses peer", static_cast<double>(quiz->total()),
                 static_cast<double>(peer->total()), "B", mode.name == "256" ? "goal < 1x" : "");
    }
    // A brief run still prints the table for the mode named 256. The continue below skips the rest
    // of the loop body for the others, so output meant for every mode belongs above it.
    const bool table = mode.name == "256" || !setup.options.brief;
    if (!table) continue;
    std::printf("      %-12s %7s %7s %8s %6s %6s %7s %8s %8s\n", "screen", "bound", "w.erase",
                "renderer", "ratio", "w.er.", "full", "pty quiz", "pty peer");
    for (std::size_t i = 0; i < costs.bound.size(); ++i) {
      const auto renderer = static_cast<double>(costs.renderer[i]);
      // A recording with fewer screens shows 0 in the rows it lacks. Each 0 is converted to the
      // type of size() by its conditional, as %zu needs.
      std::printf("      %-12.*s %7zu %7zu %8zu %6.2f %6.2f %7zu %8zu %8zu\n",
                  static_cast<int>(setup.screens[i].name.size()), setup.screens[i].name.data(),
                  costs.bound[i], costs.erasingBound[i], costs.renderer[i],
                  renderer / static_cast<double>(costs.bound[i]),
                  renderer / static_cast<double>(costs.erasingBound[i]), costs.full[i],
                  quiz && i < quiz->screens.size() ? quiz->screens[i].size() : 0,
                  peer && i < peer->screens.size() ? peer->screens[i].size() : 0);
    }
    // The start-up queries are held apart from the screens in the stream and so get their own row;
    // the six empty strings keep the two counts under the pty columns.
    std::printf("      %-12s %7s %7s %8s %6s %6s %7s %8zu %8zu\n", "queries", "", "", "", "", "",
                "", quiz ? quiz->startQueries.size() : 0, peer ? peer->startQueries.size() : 0);
  }
  printNote("bound: changed cells only; w.erase: blank row ends may be erased (ESC [ K) where");
  printNote("the terminal erases in the background colour; full: the renderer from a fresh state.");
  printNote("pty quiz: question 1 includes the program's modes, the farewell its ending; the");
  printNote("peer's first and last screens likewise include its set-up and its ending.");
  printNote("The ncurses peer reads no COLORTERM: in the truecolor mode it draws 256 colours.");
}

}  // namespace veldran::bench
