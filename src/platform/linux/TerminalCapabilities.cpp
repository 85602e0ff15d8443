#include "platform/linux/TerminalCapabilities.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

namespace veldran::platform {
namespace {

struct TerminfoFacts {
  bool found = false;
  int colors = -1;
  bool directColor = false;
  bool backgroundColorErase = false;
  bool cursorAddressing = false;
};

// terminfo keeps one current entry for the whole process, so look-ups take turns.
std::mutex terminfoMutex;

TerminfoFacts lookUpTerminfo(const char* term) {
  TerminfoFacts facts;
  if (term == nullptr || *term == '\0') return facts;
  const std::scoped_lock lock(terminfoMutex);
  int status = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term, -1, &status) != OK) {
    set_curterm(previous);
    return facts;
  }
  facts.found = true;
  facts.colors = tigetnum(const_cast<char*>("colors"));
  facts.directColor =
      tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
  facts.backgroundColorErase = tigetflag(const_cast<char*>("bce")) > 0;
  const char* cursorAddress = tigetstr(const_cast<char*>("cup"));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's own mark for "not a string capability"
  facts.cursorAddressing = cursorAddress != nullptr && cursorAddress != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  set_curterm(previous);
  return facts;
}

bool asksForTrueColor(const char* colorTerm) {
  if (colorTerm == nullptr) return false;
  const std::string_view value = colorTerm;
  return value == "truecolor" || value == "24bit";
}

bool asksForPalette(const char* colorTerm) {
  return colorTerm != nullptr && std::string_view(colorTerm) == "palette";
}

bool isPaletteMode(ColorMode mode) {
  return mode == ColorMode::Palette256 || mode == ColorMode::Ansi16 || mode == ColorMode::Ansi8;
}

ColorMode modeForColorCount(int colors) {
  if (colors >= 256) return ColorMode::Palette256;
  if (colors >= 16) return ColorMode::Ansi16;
  if (colors >= 8) return ColorMode::Ansi8;
  return ColorMode::Monochrome;
}

}  // namespace

ColorEnvironment readColorEnvironment() {
  return {std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR")};
}

TerminalCapabilities detectCapabilities(const ColorEnvironment& environment) {
  const TerminfoFacts facts = lookUpTerminfo(environment.term);
  TerminalCapabilities capabilities;
  capabilities.backgroundColorErase = facts.backgroundColorErase;
  // A type terminfo does not know (common over a remote login) keeps the usual sequences; only
  // a type known to lack cursor addressing, or named dumb, is written to in lines.
  const bool namedDumb =
      environment.term != nullptr && std::string_view(environment.term) == "dumb";
  capabilities.addressesCursor = !namedDumb && (!facts.found || facts.cursorAddressing);
  if (environment.noColor != nullptr && *environment.noColor != '\0') {
    capabilities.colors = ColorMode::Monochrome;
  } else if (!facts.found) {
    // An unknown or missing terminal type: the sixteen colours nearly every terminal has.
    capabilities.colors =
        asksForTrueColor(environment.colorTerm) ? ColorMode::TrueColor : ColorMode::Ansi16;
  } else if (asksForTrueColor(environment.colorTerm) || facts.directColor) {
    capabilities.colors = facts.colors >= 8 ? ColorMode::TrueColor : ColorMode::Monochrome;
  } else {
    capabilities.colors = modeForColorCount(facts.colors);
  }
  capabilities.mayTakeDirectColor =
      isPaletteMode(capabilities.colors) && !asksForPalette(environment.colorTerm);
  return capabilities;
}

}  // namespace veldran::platform
