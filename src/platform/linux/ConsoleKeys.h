#pragma once
// The PC keys that the kernel's console keymap turns into others, given back to the PC while
// the program runs on one of the kernel's virtual consoles. There Print Screen is Ctrl+\,
// Pause sends what F1 of other terminals sends, Ctrl+Num Lock does nothing and Scroll Lock
// holds all output; the program gives these keys strings of their own, the ones terminals of
// the kitty keyboard protocol send for them, which the key decoder knows already:
//
//   Pause                 CSI 57362 u     Ctrl+Pause         CSI 57362;5 u  (Break)
//   Ctrl+Print Screen     CSI 57361;5 u   Print Screen alone  nothing
//   Ctrl+Num Lock         CSI 57360;5 u   Num Lock alone      the console's Num Lock
//   Ctrl+Scroll Lock      CSI 57359;5 u   Scroll Lock alone   nothing
//
// The keymap and its strings belong to the whole console: while the program has them, these
// keys type the same strings on every virtual console. The strings go into function-key
// slots that were empty. Every entry and every string is given back as it was at every
// ending and stop, from the signal and crash handlers too (only ioctl calls, on state made
// beforehand), and a small guardian process gives them back when the process ends without
// them: SIGKILL, which nothing in the program can catch.
// Nothing of it is a mode of the terminal: a console whose keymap was not given back (the
// guardian killed too) still types every other key as before.
//
// Changing the keymap takes the right to configure terminals (CAP_SYS_TTY_CONFIG, root):
// without it, or on any terminal that is not a virtual console, nothing is changed and the
// keys stay the console's.

namespace veldran::platform {

// Takes the keys of the virtual console behind the terminal, when it is one and the program
// may. True when they are the program's now.
bool takeConsoleKeys(int terminalFd);
// Gives every entry and string back and lets the guardian go; nothing when the keys are not
// the program's. Async-signal-safe.
void giveConsoleKeysBack();
// The same for a stop, the guardian kept; takeConsoleKeysAgain takes the same entries again
// after it. Both async-signal-safe.
void giveConsoleKeysBackForStop();
void takeConsoleKeysAgain();

}  // namespace veldran::platform
