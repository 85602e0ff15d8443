#pragma once
// Turns the bytes a terminal sends for key presses into PC key events.

#include <string>
#include <string_view>
#include <vector>

#include "console/KeyEvent.h"

namespace veldran::platform {

class KeyDecoder {
 public:
  // Decodes bytes as they arrive from the terminal, appending one event per key. A sequence
  // split across calls is held back until the rest arrives.
  void feed(std::string_view bytes, std::vector<console::KeyEvent>& events);
  // Whether bytes are held back for the rest of a sequence (a lone ESC, a partial one).
  [[nodiscard]] bool hasPending() const;
  // The terminal sent nothing more within the escape timeout: decode what is held as it
  // stands (a lone ESC is the Escape key).
  void flushPending(std::vector<console::KeyEvent>& events);
  // The terminal reports keys through the kitty keyboard protocol.
  void setKittyProtocol(bool enabled);

  // Ctrl+^ was typed and the key after it decides the chord (Break, Pause, printer echo).
  // It waits for that key however long it takes, so it is not counted as pending bytes.
  [[nodiscard]] bool awaitsChordKey() const { return chordPrefix_; }

 private:
  void decodeHeld(bool atEnd, std::vector<console::KeyEvent>& events);

  std::string held_;          // bytes not yet decoded: the start of a sequence
  bool kitty_ = false;        // kitty escape codes: a bare ESC never means Alt
  bool chordPrefix_ = false;  // Ctrl+^ seen, the next key completes the chord
  bool skipping_ = false;     // inside a sequence too long to hold: drop it to its end
};

}  // namespace veldran::platform
