/*
 * Looks the typed character up in a small fixed table and builds the matching PC key press, so a
 * new chord needs only a new row.
 */
#include "platform/common/KeyChords.h"

#include <array>

#include "console/PcKeyboard.h"

namespace veldran::platform {
namespace {

using console::PcKey;
using console::QueuedKey;

struct Chord {
  char letter;
  PcKey pcKey;
  // Empty when the press puts no code in the keyboard queue.
  std::optional<QueuedKey> queued;
};

constexpr std::array chords = {
    Chord{'b', PcKey::Break, std::nullopt},
    Chord{'n', PcKey::NumLock, std::nullopt},                      // Ctrl+Num Lock: the pause key
    Chord{'p', PcKey::PrintScreen, console::ctrlPrintScreenCode},  // Ctrl+Print Screen: echo
};

}  // namespace

std::optional<console::KeyEvent> ctrlCaretChord(std::uint8_t character) {
  // Folds only A to Z, so 'B' (66) becomes 'b' (98); other bytes stay as they are and match no
  // row.
  const auto letter =
      static_cast<char>(character >= 'A' && character <= 'Z' ? character + 32 : character);
  for (const Chord& chord : chords) {
    if (chord.letter == letter)
      return console::KeyEvent{chord.pcKey, false, true, false, chord.queued};
  }
  return std::nullopt;
}

}  // namespace veldran::platform
