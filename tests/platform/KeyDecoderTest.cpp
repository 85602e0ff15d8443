/*
 * Checks the key decoder by feeding it byte strings as a terminal would send them and comparing
 * the key events that come out. Most expectations sit in tables, one per terminal or topic; two
 * table-driven tests run each entry, first as one read and then cut at each place between bytes.
 * Single tests cover what a table can't show: bytes held between reads, deadlines on a simulated
 * clock, length caps, replies to start-up questions and random noise. The small event builders and
 * the constants made from them must come before the tables, which copy their results while being
 * initialised.
 */
#include "platform/common/KeyDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace veldran::console {

// Readable failures: which key, which flags, what it queues.
void PrintTo(const KeyEvent& event, std::ostream* out) {
  // Indexed by the numeric value of the key, so the order here has to follow the enumerators of
  // PcKey. There are 11 names, for values 0 to 10; a key with a higher value would read past the
  // end.
  static constexpr const char* names[] = {"Ordinary", "Break",       "ScrollLock", "NumLock",
                                          "Pause",    "PrintScreen", "Insert",     "CapsLock",
                                          "Shift",    "Ctrl",        "Alt"};
  *out << names[static_cast<int>(event.key)] << (event.released ? " released" : "")
       << (event.ctrl ? " ctrl" : "") << (event.alt ? " alt" : "");
  // An event that queues nothing prints no braces, which keeps it apart from one that queues
  // zeros. The casts make the codes print as numbers, where a byte type would be written as a raw
  // character: insert(82) shows as "Insert {0,82}".
  if (event.queued) {
    *out << " {" << static_cast<int>(event.queued->character) << ","
         << static_cast<int>(event.queued->extendedCode) << "}";
  }
}

}  // namespace veldran::console

namespace veldran::platform {
namespace {

using console::KeyEvent;
using console::PcKey;
using console::QueuedKey;
using namespace std::string_literals;

// The events the tables expect.
KeyEvent chr(std::uint8_t code) {
  return KeyEvent::character(code);
}
// The braces fill key, released, ctrl, alt and queued in that order. The ctrl flag is what
// separates byte 10, expected as ctl(10), from byte 13, expected as the plain chr(13).
KeyEvent ctl(std::uint8_t code) {
  return {PcKey::Ordinary, false, true, false, QueuedKey{code, 0}};
}
// Same character code as with Ctrl alone and only the alt flag added: ESC followed by byte 1 is
// expected as ctlAlt(1), so Alt doesn't turn the key into an extended code here.
KeyEvent ctlAlt(std::uint8_t code) {
  return {PcKey::Ordinary, false, true, true, QueuedKey{code, 0}};
}
KeyEvent ext(std::uint8_t code) {
  return KeyEvent::extended(code);
}
// The second argument of extended is the ctrl flag and the third is alt. The flags are compared
// along with the code, so a right code with a missing modifier still fails an entry.
KeyEvent extCtrl(std::uint8_t code) {
  return KeyEvent::extended(code, true);
}
KeyEvent extAlt(std::uint8_t code) {
  return KeyEvent::extended(code, false, true);
}
// The tables pass the Ctrl code here, as Ctrl wins over Alt when both are held: Ctrl+Alt+Up is
// 141, the code of Ctrl+Up, not the 152 of Alt+Up.
KeyEvent extCtrlAlt(std::uint8_t code) {
  return KeyEvent::extended(code, true, true);
}
// Without the last argument the event queues nothing, as for Shift, Caps Lock or Pause, which
// report that they were pressed but leave no code to read.
KeyEvent pc(PcKey key, bool ctrl = false, bool alt = false,
            std::optional<QueuedKey> queued = std::nullopt) {
  return {key, false, ctrl, alt, queued};
}
// Insert has a PcKey of its own and also queues an extended code, so it needs a builder apart from
// those for the locks and modifiers, which queue nothing.
KeyEvent insert(std::uint8_t code, bool ctrl = false, bool alt = false) {
  return {PcKey::Insert, false, ctrl, alt, QueuedKey{0, code}};
}
// Takes its argument by value, so marking the copy leaves the original alone. The queued code is
// kept: a release is expected to carry the same code as its press.
KeyEvent released(KeyEvent event) {
  event.released = true;
  return event;
}
// Break queues nothing, and its ctrl flag is set even when a single byte such as 0x1c produced it.
// This constant and the two after it are copied into the tables, so they must stay above them:
// initialisation within one source file runs from top to bottom.
const KeyEvent breakKey = pc(PcKey::Break, true);
// The pause chord is Ctrl with Num Lock, not PcKey::Pause. The chord typed as Ctrl+^ n and a real
// Ctrl+Num Lock in the kitty table must therefore give equal events.
const KeyEvent pauseChord = pc(PcKey::NumLock, true);
// Unlike Print Screen alone, which queues nothing, the Ctrl form queues extended code 114.
const KeyEvent printerEcho = pc(PcKey::PrintScreen, true, false, QueuedKey{0, 114});

// One input and the full list of events it must give, in order. An empty list is a real
// expectation: the bytes must be consumed without giving a key.
struct Case {
  std::string name;
  // A std::string rather than a C string, as the bytes may include NUL. A literal holding one
  // needs the s suffix, as in the Ctrl+2 entry; without it the string would end at the NUL and be
  // empty.
  std::string bytes;
  std::vector<KeyEvent> events;
};

struct Table {
  const char* terminal;
  // Applies to the whole table, since the decoder is switched before its first byte. The same
  // bytes can mean different things: ESC x is Alt+X without the protocol, but Escape and then x
  // with it.
  bool kitty;
  std::vector<Case> cases;
};

// Each call uses a fresh decoder, so no prefix or half sequence leaks from one case into the next.
// The pieces are views, and the caller must keep their bytes alive during the call.
std::vector<KeyEvent> decodePieces(const std::vector<std::string_view>& pieces, bool kitty) {
  KeyDecoder decoder;
  decoder.setKittyProtocol(kitty);
  std::vector<KeyEvent> events;
  for (const std::string_view piece : pieces) decoder.feed(piece, events);
  // Flushing happens once, after the last piece, so bytes held at the end of one piece can still
  // join the next. Here the rest is settled: a trailing ESC [ becomes Alt+[, while a trailing ESC
  // [1;5 is dropped.
  decoder.flushPending(events);
  return events;
}

// The whole input as a single read. A temporary string may be passed, as it lives until the call
// has returned.
std::vector<KeyEvent> decode(std::string_view bytes, bool kitty = false) {
  return decodePieces({bytes}, kitty);
}

// Bytes 1 to 26 are expected as Ctrl with the same code, except 8, 9 and 13, which are Backspace,
// Tab and Enter without the flag. DEL and BS both give 8. NUL becomes extended code 3, as a queued
// character of 0 would read as an extended key. Bytes 0x1c and 0x1e are left to the table of
// chords, since they don't stand for themselves.
const Table typing = {
    "typing",
    false,
    {
        {"letter", "a", {chr('a')}},
        {"capital", "A", {chr('A')}},
        {"digits and punctuation", "1!~", {chr('1'), chr('!'), chr('~')}},
        {"space", " ", {chr(' ')}},
        {"several keys in one read", "ab\r", {chr('a'), chr('b'), chr(13)}},
        {"Enter sends CR", "\r", {chr(13)}},
        {"LF is Ctrl+J", "\n", {ctl(10)}},
        {"Tab", "\t", {chr(9)}},
        {"Backspace as DEL", "\x7f", {chr(8)}},
        {"Backspace as BS", "\b", {chr(8)}},
        {"Ctrl+A", "\x01", {ctl(1)}},
        {"Ctrl+Z", "\x1a", {ctl(26)}},
        {"Ctrl+C is a character", "\x03", {ctl(3)}},
        {"Ctrl+S is a character", "\x13", {ctl(19)}},
        {"Ctrl+Q is a character", "\x11", {ctl(17)}},
        {"Ctrl+2 sends NUL", "\0"s, {extCtrl(3)}},
        {"Ctrl+]", "\x1d", {ctl(29)}},
        {"Ctrl+_", "\x1f", {ctl(31)}},
    },
};

// The codes run on without a gap from F1 at 59 to F10 at 68, but F11 and F12 are 133 and 134. The
// numbers in the sequences have gaps of their own (15, 17 to 21, 23, 24), so neither side can be
// computed from the other by one offset. Home and End come in two spellings each, with the same
// result.
const Table xtermNormal = {
    "xterm normal cursor mode",
    false,
    {
        {"Up", "\033[A", {ext(72)}},
        {"Down", "\033[B", {ext(80)}},
        {"Right", "\033[C", {ext(77)}},
        {"Left", "\033[D", {ext(75)}},
        {"Home", "\033[H", {ext(71)}},
        {"End", "\033[F", {ext(79)}},
        {"keypad 5", "\033[E", {ext(76)}},
        {"Insert", "\033[2~", {insert(82)}},
        {"Delete", "\033[3~", {ext(83)}},
        {"Page Up", "\033[5~", {ext(73)}},
        {"Page Down", "\033[6~", {ext(81)}},
        {"Home as 1~", "\033[1~", {ext(71)}},
        {"End as 4~", "\033[4~", {ext(79)}},
        {"F1", "\033OP", {ext(59)}},
        {"F2", "\033OQ", {ext(60)}},
        {"F3", "\033OR", {ext(61)}},
        {"F4", "\033OS", {ext(62)}},
        {"F5", "\033[15~", {ext(63)}},
        {"F6", "\033[17~", {ext(64)}},
        {"F7", "\033[18~", {ext(65)}},
        {"F8", "\033[19~", {ext(66)}},
        {"F9", "\033[20~", {ext(67)}},
        {"F10", "\033[21~", {ext(68)}},
        {"F11", "\033[23~", {ext(133)}},
        {"F12", "\033[24~", {ext(134)}},
        {"Shift+Tab", "\033[Z", {ext(15)}},
        {"keys and text together", "x\033[Ay", {chr('x'), ext(72), chr('y')}},
    },
};

// ESC O takes the same final letters for the cursor keys as ESC [ does. The keypad's final letters
// p to y stand for the digits in order, so y lies 9 after p and gives '9'. Keypad keys are
// expected as plain characters, not as extended codes.
const Table xtermApplication = {
    "xterm application cursor and keypad mode",
    false,
    {
        {"Up", "\033OA", {ext(72)}},
        {"Down", "\033OB", {ext(80)}},
        {"Right", "\033OC", {ext(77)}},
        {"Left", "\033OD", {ext(75)}},
        {"Home", "\033OH", {ext(71)}},
        {"End", "\033OF", {ext(79)}},
        {"keypad 5", "\033OE", {ext(76)}},
        {"keypad Enter", "\033OM", {chr(13)}},
        {"keypad 0", "\033Op", {chr('0')}},
        {"keypad 9", "\033Oy", {chr('9')}},
        {"keypad point", "\033On", {chr('.')}},
        {"keypad operators", "\033Oj\033Ok\033Om\033Oo", {chr('*'), chr('+'), chr('-'), chr('/')}},
    },
};

// The modifier parameter is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4. So 6 is 1+1+4, Ctrl+Shift,
// and 7 is 1+2+4, Ctrl+Alt. Of several modifiers Ctrl picks the code first, then Alt, then Shift;
// cursor keys have no Shift code and keep their plain one. Function keys F1 to F10 count up from
// 84 with Shift, 94 with Ctrl and 104 with Alt: Alt+F10 is 104+9, that is 113.
const Table xtermModifiers = {
    "xterm modifier parameters",
    false,
    {
        {"Shift+Up is Up", "\033[1;2A", {ext(72)}},
        {"Alt+Up", "\033[1;3A", {extAlt(152)}},
        {"Shift+Alt+Down", "\033[1;4B", {extAlt(160)}},
        {"Ctrl+Up", "\033[1;5A", {extCtrl(141)}},
        {"Ctrl+Down", "\033[1;5B", {extCtrl(145)}},
        {"Ctrl+Left", "\033[1;5D", {extCtrl(115)}},
        {"Ctrl+Right", "\033[1;5C", {extCtrl(116)}},
        {"Ctrl+Shift+Right is Ctrl+Right", "\033[1;6C", {extCtrl(116)}},
        {"Ctrl+Alt+Up takes the Ctrl code", "\033[1;7A", {extCtrlAlt(141)}},
        {"all modifiers", "\033[1;8A", {extCtrlAlt(141)}},
        {"Ctrl+Home", "\033[1;5H", {extCtrl(119)}},
        {"Ctrl+End", "\033[1;5F", {extCtrl(117)}},
        {"Ctrl+Page Up", "\033[5;5~", {extCtrl(132)}},
        {"Ctrl+Page Down", "\033[6;5~", {extCtrl(118)}},
        {"Ctrl+Insert", "\033[2;5~", {insert(146, true)}},
        {"Alt+Insert", "\033[2;3~", {insert(162, false, true)}},
        {"Ctrl+Delete", "\033[3;5~", {extCtrl(147)}},
        {"Alt+Delete", "\033[3;3~", {extAlt(163)}},
        {"Shift+Delete is Delete", "\033[3;2~", {ext(83)}},
        {"Shift+F1", "\033[1;2P", {ext(84)}},
        {"Ctrl+F1", "\033[1;5P", {extCtrl(94)}},
        {"Alt+F1", "\033[1;3P", {extAlt(104)}},
        {"Shift+F3 looks like a cursor report of row 1", "\033[1;2R", {ext(86)}},
        {"Ctrl+F4", "\033[1;5S", {extCtrl(97)}},
        {"Shift+F5", "\033[15;2~", {ext(88)}},
        {"Ctrl+Shift+F10 is Ctrl+F10", "\033[21;6~", {extCtrl(103)}},
        {"Alt+F10", "\033[21;3~", {extAlt(113)}},
        {"Shift+F11", "\033[23;2~", {ext(135)}},
        {"Shift+F12", "\033[24;2~", {ext(136)}},
        {"Ctrl+F11", "\033[23;5~", {extCtrl(137)}},
        {"Ctrl+F12", "\033[24;5~", {extCtrl(138)}},
        {"Alt+F11", "\033[23;3~", {extAlt(139)}},
        {"Alt+F12", "\033[24;3~", {extAlt(140)}},
        {"Ctrl+Shift+Tab", "\033[1;5Z", {extCtrl(148)}},
    },
};

// Alt adds 80 to the plain code of a cursor or editing key: Home 71 becomes 151, End 79 becomes
// 159. After ESC O a single number is the modifier itself, as in O2P for Shift+F1, while with two
// fields the modifier is the second, as in O1;3S.
const Table vte = {
    "VTE",
    false,
    {
        {"F1", "\033OP", {ext(59)}},
        {"Ctrl+F2", "\033[1;5Q", {extCtrl(95)}},
        {"Home", "\033[H", {ext(71)}},
        {"Shift+Home is Home", "\033[1;2H", {ext(71)}},
        {"Alt+Home", "\033[1;3H", {extAlt(151)}},
        {"Alt+End", "\033[1;3F", {extAlt(159)}},
        {"Alt+Page Up", "\033[5;3~", {extAlt(153)}},
        {"Alt+Page Down", "\033[6;3~", {extAlt(161)}},
        {"Alt+Left", "\033[1;3D", {extAlt(155)}},
        {"Alt+Right", "\033[1;3C", {extAlt(157)}},
        {"old xterm Shift+F1 in SS3", "\033O2P", {ext(84)}},
        {"old xterm Ctrl+F2 in SS3", "\033O5Q", {extCtrl(95)}},
        {"Alt+F4 in SS3 with two fields", "\033O1;3S", {extAlt(107)}},
    },
};

// Here the modifier is in the last byte: ~ for none, $ for Shift, ^ for Ctrl, @ for both.
// Lower-case a to d mean Shift after ESC [ but Ctrl after ESC O, and Alt is one more ESC in front.
// Shift+F1 sends the same bytes as F11, so the decoder can't tell them apart and F11 is expected.
// Number 25 already means Shift+F3, so 25^ is Ctrl+Shift+F3, where Ctrl wins: 94+2 is 96.
const Table rxvt = {
    "rxvt-unicode",
    false,
    {
        {"Home", "\033[7~", {ext(71)}},
        {"End", "\033[8~", {ext(79)}},
        {"Shift+Home", "\033[7$", {ext(71)}},
        {"Ctrl+Home", "\033[7^", {extCtrl(119)}},
        {"Ctrl+Shift+Home", "\033[7@", {extCtrl(119)}},
        {"Ctrl+End", "\033[8^", {extCtrl(117)}},
        {"Shift+Insert", "\033[2$", {insert(82)}},
        {"Ctrl+Insert", "\033[2^", {insert(146, true)}},
        {"Shift+Delete", "\033[3$", {ext(83)}},
        {"Ctrl+Delete", "\033[3^", {extCtrl(147)}},
        {"Ctrl+Page Up", "\033[5^", {extCtrl(132)}},
        {"Ctrl+Page Down", "\033[6^", {extCtrl(118)}},
        {"Ctrl+F1", "\033[11^", {extCtrl(94)}},
        {"Ctrl+F10", "\033[21^", {extCtrl(103)}},
        {"Shift+F1 is sent as F11", "\033[23~", {ext(133)}},
        {"Shift+F3", "\033[25~", {ext(86)}},
        {"Shift+F4", "\033[26~", {ext(87)}},
        {"Shift+F5", "\033[28~", {ext(88)}},
        {"Shift+F6", "\033[29~", {ext(89)}},
        {"Shift+F7", "\033[31~", {ext(90)}},
        {"Shift+F8", "\033[32~", {ext(91)}},
        {"Shift+F9", "\033[33~", {ext(92)}},
        {"Shift+F10", "\033[34~", {ext(93)}},
        {"Shift+F11", "\033[23$", {ext(135)}},
        {"Shift+F12", "\033[24$", {ext(136)}},
        {"Ctrl+F11", "\033[23^", {extCtrl(137)}},
        {"Ctrl+Shift+F12", "\033[24@", {extCtrl(138)}},
        {"Ctrl+Shift+F3 is Ctrl+F3", "\033[25^", {extCtrl(96)}},
        {"Shift+Up", "\033[a", {ext(72)}},
        {"Shift+Down", "\033[b", {ext(80)}},
        {"Shift+Right", "\033[c", {ext(77)}},
        {"Shift+Left", "\033[d", {ext(75)}},
        {"Ctrl+Up", "\033Oa", {extCtrl(141)}},
        {"Ctrl+Down", "\033Ob", {extCtrl(145)}},
        {"Ctrl+Right", "\033Oc", {extCtrl(116)}},
        {"Ctrl+Left", "\033Od", {extCtrl(115)}},
        {"Alt+Up", "\033\033[A", {extAlt(152)}},
        {"Ctrl+Alt+Up", "\033\033Oa", {extCtrlAlt(141)}},
        {"Alt+Delete", "\033\033[3~", {extAlt(163)}},
        {"a shifted key then a letter", "\033[3$x", {ext(83), chr('x')}},
    },
};

// F1 to F5 have a second [ before their letter, so that [ must not end the sequence; if it did,
// the letter would come out as typed text. An unknown letter in that place is swallowed with the
// rest.
const Table linuxConsole = {
    "Linux console",
    false,
    {
        {"F1", "\033[[A", {ext(59)}},
        {"F2", "\033[[B", {ext(60)}},
        {"F3", "\033[[C", {ext(61)}},
        {"F4", "\033[[D", {ext(62)}},
        {"F5", "\033[[E", {ext(63)}},
        {"F6", "\033[17~", {ext(64)}},
        {"Home", "\033[1~", {ext(71)}},
        {"End", "\033[4~", {ext(79)}},
        {"keypad 5", "\033[G", {ext(76)}},
        {"Shift+F3", "\033[25~", {ext(86)}},
        {"Shift+F10", "\033[34~", {ext(93)}},
        {"Alt+F1", "\033\033[[A", {extAlt(104)}},
        {"Alt+letter", "\033a", {extAlt(30)}},
        {"an unknown key after [", "\033[[Z", {}},
    },
};

// In the form that starts with 27 the modifier comes second and the character third: 27;5;9 is
// Ctrl with character 9, Ctrl+Tab. The form ending in u has them the other way round, 97;5 for
// Ctrl+A, and is understood even though this table leaves the keyboard protocol off.
const Table tmuxAndScreen = {
    "tmux and GNU screen",
    false,
    {
        {"screen Up", "\033OA", {ext(72)}},
        {"screen Home", "\033[1~", {ext(71)}},
        {"screen End", "\033[4~", {ext(79)}},
        {"screen F1", "\033OP", {ext(59)}},
        {"tmux Ctrl+Up", "\033[1;5A", {extCtrl(141)}},
        {"tmux Shift+Left", "\033[1;2D", {ext(75)}},
        {"tmux extended keys: Ctrl+Tab", "\033[27;5;9~", {extCtrl(148)}},
        {"tmux extended keys: Shift+Enter", "\033[27;2;13~", {chr(13)}},
        {"tmux extended keys: Ctrl+Enter", "\033[27;5;13~", {ctl(10)}},
        {"xterm other keys: Ctrl+Shift+A", "\033[27;6;65~", {ctl(1)}},
        {"CSI u: Ctrl+A", "\033[97;5u", {ctl(1)}},
    },
};

// Alt codes go by the key, not the character, so x and X both give 45. ESC followed by [, O, P or
// ] also starts longer sequences, so those are Alt keys only when nothing fitting follows, which
// the flush or the next byte decides. Alt with a key that has no code, such as !, swallows both
// bytes instead of typing the character. An octal escape ends after three digits, so "\0331" is
// ESC and the digit 1.
const Table altPrefix = {
    "Alt as an ESC prefix",
    false,
    {
        {"Alt+X", "\033x", {extAlt(45)}},
        {"Alt+Shift+X", "\033X", {extAlt(45)}},
        {"Alt+Q", "\033q", {extAlt(16)}},
        {"Alt+P", "\033p", {extAlt(25)}},
        {"Alt+A", "\033a", {extAlt(30)}},
        {"Alt+L", "\033l", {extAlt(38)}},
        {"Alt+Z", "\033z", {extAlt(44)}},
        {"Alt+M", "\033m", {extAlt(50)}},
        {"Alt+1", "\0331", {extAlt(120)}},
        {"Alt+9", "\0339", {extAlt(128)}},
        {"Alt+0", "\0330", {extAlt(129)}},
        {"Alt+-", "\033-", {extAlt(130)}},
        {"Alt+=", "\033=", {extAlt(131)}},
        {"Alt+]", "\033]", {extAlt(27)}},
        {"Alt+;", "\033;", {extAlt(39)}},
        {"Alt+'", "\033'", {extAlt(40)}},
        {"Alt+`", "\033`", {extAlt(41)}},
        {"Alt+\\", "\033\\", {extAlt(43)}},
        {"Alt+,", "\033,", {extAlt(51)}},
        {"Alt+.", "\033.", {extAlt(52)}},
        {"Alt+/", "\033/", {extAlt(53)}},
        {"Alt+[ alone", "\033[", {extAlt(26)}},
        {"Alt+Shift+O alone", "\033O", {extAlt(24)}},
        {"Alt+Enter", "\033\r", {extAlt(28)}},
        {"Alt+Backspace as DEL", "\033\x7f", {extAlt(14)}},
        {"Alt+Backspace as BS", "\033\b", {extAlt(14)}},
        {"Alt+Tab", "\033\t", {extAlt(165)}},
        {"Alt+Esc", "\033\033", {extAlt(1)}},
        {"Alt+Esc then a letter", "\033\033x", {extAlt(1), chr('x')}},
        {"Alt+Space", "\033 ", {KeyEvent::character(' ', true)}},
        {"Ctrl+Alt+A takes the Ctrl code", "\033\x01", {ctlAlt(1)}},
        {"Alt+! queues nothing", "\033!", {}},
        {"Alt+é queues nothing", "\033é", {}},
        {"Alt+[ then Enter", "\033[\r", {extAlt(26), chr(13)}},
        // The introducers of terminal strings, with nothing after them.
        {"Alt+Shift+P alone", "\033P", {extAlt(25)}},
        {"Alt+^ alone queues nothing", "\033^", {}},
        {"Alt+_ alone queues nothing", "\033_", {}},
    },
};

// What a terminal (or whoever writes to it) may send as a string: a reply to a query, a
// clipboard, a title. Every payload holds the answers a, b and c; none may come out.
const Table terminalStrings = {
    "terminal strings",
    false,
    {
        {"colour reply ended by BEL", "\033]11;rgb:aaaa/bbbb/cccc\007x", {chr('x')}},
        {"colour reply ended by ST", "\033]11;rgb:aaaa/bbbb/cccc\033\\x", {chr('x')}},
        {"clipboard", "\033]52;c;YWJjYWJj\007x", {chr('x')}},
        {"capability reply (DCS)", "\033P1+r636f6c6f7273=323536\033\\x", {chr('x')}},
        {"DCS with letters", "\033Pabc\033\\x", {chr('x')}},
        {"SOS", "\033Xabc\033\\x", {chr('x')}},
        {"PM", "\033^abc\033\\x", {chr('x')}},
        {"APC", "\033_Gabc=1;OK\033\\x", {chr('x')}},
        {"cancelled by CAN", "\033]0;abc\030x", {chr('x')}},
        {"cancelled by SUB", "\033Pabc\032x", {chr('x')}},
        {"an empty string", "\033]\007x", {chr('x')}},
        {"UTF-8 inside, with a byte that is a C1 terminator",
         "\033]2;abc \u2713 abc\007x",
         {chr('x')}},
        {"ended by a key's ESC", "\033]11;rgb:aaaa/bbbb\033[Ax", {ext(72), chr('x')}},
        {"ended by ESC and a letter", "\033]0;abc\033bc", {extAlt(48), chr('c')}},
        {"cut short at the end", "\033]11;rgb:aaaa/bbbb/cccc", {}},
        // The ESC could be the start of an ST whose end was lost, or an Escape typed after a
        // string cut short: the key is what the user may be waiting on.
        {"an Escape after a string cut short", "\033Pabc\033", {chr(27)}},
        {"two strings back to back", "\033]10;abc\007\033]11;abc\033\\x", {chr('x')}},
    },
};

// The terminal talks UTF-8, where a lone C1 byte is a control: those that open strings open
// them.
const Table eightBitStrings = {
    "terminal strings opened by C1 bytes",
    false,
    {
        {"OSC ended by the C1 ST",
         "\x9d"
         "11;rgb:aaaa/bbbb/cccc\x9cx",
         {chr('x')}},
        {"DCS ended by BEL", "\x90+r6162\007x", {chr('x')}},
        {"SOS",
         "\x98"
         "abc\033\\x",
         {chr('x')}},
        {"PM",
         "\x9e"
         "abc\x9cx",
         {chr('x')}},
        {"APC",
         "\x9f"
         "abc\x9cx",
         {chr('x')}},
        {"a C1 byte that opens no string is still a byte of its own", "\x9b", {extAlt(1)}},
    },
};

// With eight-bit meta, Alt adds 0x80 to the byte: 0xf8 is 0x78, 'x', with Alt. Such bytes can also
// begin a UTF-8 character, so a lead byte has to wait for what follows. C3 before '(' isn't UTF-8
// and falls back to 0x43, Alt+C, code 46. The overlong pair C1 A1 isn't read as 'a' but as two Alt
// keys: 0x41 is Alt+A, code 30, and 0x21 is Alt+!, which queues nothing.
const Table eightBitMeta = {
    "xterm eight-bit meta",
    false,
    {
        {"Alt+x", "\xf8", {extAlt(45)}},
        {"Alt+1", "\xb1", {extAlt(120)}},
        {"Alt+Enter", "\x8d", {extAlt(28)}},
        {"Alt+Backspace", "\xff", {extAlt(14)}},
        {"Alt+Esc", "\x9b", {extAlt(1)}},
        {"Alt+U from a byte that starts no UTF-8", "\xf5", {extAlt(22)}},
        {"a lead byte alone", "\xe1", {extAlt(30)}},
        {"a lead byte before ASCII", "\xc3(", {extAlt(46), chr('(')}},
        {"an overlong form is no letter", "\xc1\xa1", {extAlt(30)}},
    },
};

// A character outside the code page is consumed whole and gives no event, while its neighbours
// still come out, as the mixed entry shows. The section sign becomes 0x15, in the range of control
// codes, yet is expected as a character without the ctrl flag.
const Table utf8 = {
    "UTF-8 to code page 437",
    false,
    {
        {"e acute", "é", {chr(0x82)}},
        {"u diaeresis", "ü", {chr(0x81)}},
        {"pound", "£", {chr(0x9C)}},
        {"sharp s", "ß", {chr(0xE1)}},
        {"one half", "½", {chr(0xAB)}},
        {"section sign", "§", {chr(0x15)}},
        {"three-byte box shade", "░", {chr(0xB0)}},
        {"alpha", "α", {chr(0xE0)}},
        {"euro has no byte", "€", {}},
        {"CJK has no byte", "日", {}},
        {"emoji has no byte", "😀", {}},
        {"mixed", "a€éb", {chr('a'), chr(0x82), chr('b')}},
    },
};

// Byte 0x1e opens a chord that the next key ends: b, n or p complete it, another key drops the
// prefix and comes out as itself, and a second 0x1e types 30. Completion goes by the decoded key,
// so Ctrl+B and Alt+b don't count as b. A key that queues nothing, like Alt+!, still ends the
// prefix, but a terminal's reply isn't a key and leaves it open: the n after the device attributes
// gives the pause chord.
const Table terminalChords = {
    "the chords for keys a terminal lacks",
    false,
    {
        {"Ctrl+\\ is Break", "\034", {breakKey}},
        {"Ctrl+^ b is Break", "\036b", {breakKey}},
        {"Ctrl+^ B is Break", "\036B", {breakKey}},
        {"Ctrl+^ n is the pause key", "\036n", {pauseChord}},
        {"Ctrl+^ N is the pause key", "\036N", {pauseChord}},
        {"Ctrl+^ p is printer echo", "\036p", {printerEcho}},
        {"Ctrl+^ P is printer echo", "\036P", {printerEcho}},
        {"Ctrl+^ twice types 30", "\036\036", {ctl(30)}},
        {"Ctrl+^ twice then n", "\036\036n", {ctl(30), chr('n')}},
        {"another letter drops the prefix", "\036x", {chr('x')}},
        {"Ctrl+B is not b", "\036\x02", {ctl(2)}},
        {"a cursor key drops the prefix", "\036\033[A", {ext(72)}},
        {"Alt+b is not b", "\036\033b", {extAlt(48)}},
        {"a key with no PC code drops the prefix", "\036\033!n", {chr('n')}},
        {"a terminal reply leaves the prefix open", "\036\033[?1;2cn", {pauseChord}},
        {"Ctrl+Alt+\\", "\033\034", {pc(PcKey::Break, true, true)}},
    },
};

// The fields are key:shifted:base;modifiers:event;text. The modifiers are 1 plus the sum, where
// Caps Lock adds 64 and Num Lock 128, so 66 is Shift with Caps Lock, which cancel out to 'a'.
// Event 2 is a repeat, taken as a press, and 3 a release. In 1089::99 the base key 99 makes a
// Cyrillic key count as Ctrl+C. Ctrl+6 opens the chord here; releases and modifier keys between
// don't close it, and the letter's release comes out as the plain letter.
const Table kitty = {
    "kitty keyboard protocol",
    true,
    {
        {"a", "\033[97u", {chr('a')}},
        {"Shift+a without alternates", "\033[97;2u", {chr('A')}},
        {"Shift+a", "\033[97:65;2;65u", {chr('A')}},
        {"Shift+1", "\033[49:33;2;33u", {chr('!')}},
        {"Caps Lock a with text", "\033[97;65;65u", {chr('A')}},
        {"Caps Lock a without text", "\033[97;65u", {chr('A')}},
        {"Caps Lock Shift+a", "\033[97:65;66u", {chr('a')}},
        {"Ctrl+a", "\033[97;5u", {ctl(1)}},
        {"Ctrl+Shift+a", "\033[97:65;6u", {ctl(1)}},
        {"Ctrl+Alt+a", "\033[97;7u", {ctlAlt(1)}},
        {"Alt+x", "\033[120;3u", {extAlt(45)}},
        {"Alt+Shift+1", "\033[49:33;4u", {extAlt(120)}},
        {"Ctrl+Space", "\033[32;5u", {ctl(' ')}},
        {"Ctrl+C on a Cyrillic layout", "\033[1089::99;5u", {ctl(3)}},
        {"repeat is a press", "\033[97;1:2u", {chr('a')}},
        {"release", "\033[97;1:3u", {released(chr('a'))}},
        {"e acute", "\033[233u", {chr(0x82)}},
        {"text with no key", "\033[0;;233u", {chr(0x82)}},
        {"euro has no byte", "\033[8364u", {}},
        {"Enter", "\033[13u", {chr(13)}},
        {"Tab", "\033[9u", {chr(9)}},
        {"Backspace", "\033[127u", {chr(8)}},
        {"Escape", "\033[27u", {chr(27)}},
        {"Ctrl+Enter", "\033[13;5u", {ctl(10)}},
        {"Ctrl+Backspace", "\033[127;5u", {ctl(127)}},
        {"Alt+Enter", "\033[13;3u", {extAlt(28)}},
        {"Alt+Backspace", "\033[127;3u", {extAlt(14)}},
        {"Alt+Escape", "\033[27;3u", {extAlt(1)}},
        {"Shift+Tab", "\033[9;2u", {ext(15)}},
        {"left Shift", "\033[57441;2u", {pc(PcKey::Shift)}},
        {"left Shift released", "\033[57441;1:3u", {released(pc(PcKey::Shift))}},
        {"left Ctrl", "\033[57442;5u", {pc(PcKey::Ctrl, true)}},
        {"right Ctrl released", "\033[57448;1:3u", {released(pc(PcKey::Ctrl))}},
        {"left Alt", "\033[57443;3u", {pc(PcKey::Alt, false, true)}},
        {"right Alt released", "\033[57449;1:3u", {released(pc(PcKey::Alt))}},
        {"Super has no PC key", "\033[57444;9u", {}},
        {"Caps Lock", "\033[57358u", {pc(PcKey::CapsLock)}},
        {"Caps Lock released", "\033[57358;65:3u", {released(pc(PcKey::CapsLock))}},
        {"Scroll Lock", "\033[57359u", {pc(PcKey::ScrollLock)}},
        {"Ctrl+Scroll Lock", "\033[57359;5u", {pc(PcKey::ScrollLock, true)}},
        {"Num Lock", "\033[57360u", {pc(PcKey::NumLock)}},
        {"Ctrl+Num Lock", "\033[57360;5u", {pc(PcKey::NumLock, true)}},
        {"Print Screen", "\033[57361u", {pc(PcKey::PrintScreen)}},
        {"Ctrl+Print Screen", "\033[57361;5u", {printerEcho}},
        {"Pause", "\033[57362u", {pc(PcKey::Pause)}},
        {"Ctrl+Pause is Break", "\033[57362;5u", {breakKey}},
        {"Insert", "\033[2~", {insert(82)}},
        {"Ctrl+Insert", "\033[2;5~", {insert(146, true)}},
        {"Alt+Insert", "\033[2;3~", {insert(162, false, true)}},
        {"Insert released", "\033[2;1:3~", {released(insert(82))}},
        {"Ctrl+\\ is Break", "\033[92;5u", {breakKey}},
        {"Ctrl+6 then n", "\033[54;5u\033[110u", {pauseChord}},
        {"Ctrl+6 then p, with the key events around them",
         "\033[57442;5u\033[54;5u\033[54;5:3u\033[57442;1:3u\033[112u\033[112;1:3u",
         {pc(PcKey::Ctrl, true), released(pc(PcKey::Ctrl)), printerEcho, released(chr('p'))}},
        {"a key the PC lacks leaves Ctrl+6 open", "\033[54;5u\033[57453u\033[98u", {breakKey}},
        {"keypad 0 with Num Lock", "\033[57399;129;48u", {chr('0')}},
        {"keypad 2 with Num Lock, no text", "\033[57401;129u", {chr('2')}},
        {"keypad 0 without Num Lock", "\033[57399u", {insert(82)}},
        {"Ctrl+keypad 8", "\033[57407;5u", {extCtrl(141)}},
        {"keypad Left", "\033[57417u", {ext(75)}},
        {"keypad Enter", "\033[57414u", {chr(13)}},
        {"keypad divide", "\033[57410u", {chr('/')}},
        {"Ctrl+Up", "\033[1;5A", {extCtrl(141)}},
        {"Up released", "\033[1;1:3A", {released(ext(72))}},
        {"F1 without modifiers", "\033[P", {ext(59)}},
        {"Shift+F1 repeated", "\033[1;2:2P", {ext(84)}},
        {"F3", "\033[13~", {ext(61)}},
        {"Shift+F5", "\033[15;2~", {ext(88)}},
        {"F13 has no PC key", "\033[57376u", {}},
        {"media key has no PC key", "\033[57428u", {}},
        {"a bare ESC is Escape, never Alt", "\033x", {chr(27), chr('x')}},
        {"a lone ESC is Escape", "\033", {chr(27)}},
        {"a colour reply is swallowed", "\033]11;rgb:aaaa/bbbb/cccc\033\\\033[120u", {chr('x')}},
        {"a reply cut short ends at the next key", "\033]11;rgb:aaaa\033[98u", {chr('b')}},
        {"C1 bytes open strings",
         "\x9d"
         "52;c;YWJj\x9c\033[120u",
         {chr('x')}},
        {"the flags reply is swallowed", "\033[?31u", {}},
        {"a cursor report is swallowed", "\033[12;40R", {}},
    },
};

// The x after most replies shows that typing goes on right behind them. Row 1, column 2 has the
// same bytes as Shift+F3 and is taken as the key, while columns 1 and 20 fit no such modifier and
// are reports. A $ after one number ends an rxvt Shift key, but after two, as in 12;2$y, it
// belongs to a mode report, and the y must not be typed. Paste markers vanish and the text between
// them is typed.
const Table replies = {
    "terminal replies",
    false,
    {
        {"primary device attributes", "\033[?62;22cx", {chr('x')}},
        {"short device attributes", "\033[?1;2cx", {chr('x')}},
        {"secondary device attributes", "\033[>1;10;0cx", {chr('x')}},
        {"kitty flags", "\033[?31ux", {chr('x')}},
        {"cursor position", "\033[24;80Rx", {chr('x')}},
        {"cursor in row 1 past column 8", "\033[1;20Rx", {chr('x')}},
        {"cursor in row 2", "\033[2;5Rx", {chr('x')}},
        {"cursor at home", "\033[1;1Rx", {chr('x')}},
        {"private mode report", "\033[?2026;2$yx", {chr('x')}},
        {"mode report", "\033[12;2$yx", {chr('x')}},
        {"focus in and out", "\033[I\033[Ox", {chr('x')}},
        {"mouse report", "\033[<0;10;5Mx", {chr('x')}},
        {"pasted text between the markers", "\033[200~hi\033[201~", {chr('h'), chr('i')}},
    },
};

// An unknown sequence is consumed up to and including its final byte, so that none of it is typed.
// A control byte inside breaks it off and counts as a key itself, and an ESC starts a new
// sequence. The strings of 300 bytes test that the final A is still swallowed after a run too long
// to be a key.
const Table malformed = {
    "malformed and unknown sequences",
    false,
    {
        {"unknown number", "\033[99~x", {chr('x')}},
        {"too many fields", "\033[1;2;3Ax", {chr('x')}},
        {"three fields on a number key", "\033[2;2;2~x", {chr('x')}},
        {"other keys form with two fields", "\033[27;5~x", {chr('x')}},
        {"unknown final", "\033[1;5xy", {chr('y')}},
        {"unknown SS3 final", "\033Ozy", {chr('y')}},
        {"intermediate byte", "\033[5 qx", {chr('x')}},
        {"broken off by a control byte", "\033[1;5\r", {chr(13)}},
        {"broken off by ESC", "\033[1;\033[B", {ext(80)}},
        {"cut short at the end", "\033[1;5", {}},
        {"over-long sequence", "\033[" + std::string(300, '1') + "Ab", {chr('b')}},
        {"over-long run of parameters", "\033[" + std::string(300, ';') + "Ab", {chr('b')}},
    },
};

// Both table-driven tests walk this list, so a new table is run only once it is added here. The
// order affects nothing but the order of the reports, as each entry gets its own decoder.
const std::vector<const Table*> tables = {
    &typing,
    &xtermNormal,
    &xtermApplication,
    &xtermModifiers,
    &vte,
    &rxvt,
    &linuxConsole,
    &tmuxAndScreen,
    &altPrefix,
    &eightBitMeta,
    &utf8,
    &terminalChords,
    &kitty,
    &replies,
    &malformed,
    &terminalStrings,
    &eightBitStrings,
};

// An expectation that fails doesn't stop the loops, so one run reports each broken entry, with the
// table and the entry named by the trace.
TEST(KeyDecoderTest, DecodesEveryTableEntry) {
  for (const Table* table : tables) {
    for (const Case& test : table->cases) {
      SCOPED_TRACE(std::string(table->terminal) + ": " + test.name);
      EXPECT_EQ(decode(test.bytes, table->kitty), test.events);
    }
  }
}

// Reads from a terminal may end anywhere, so the events must not depend on the cuts. No flush
// happens between the pieces: a cut stands for a read boundary, not for a timeout.
TEST(KeyDecoderTest, DecodesTheSameWhateverTheReadsSplitTheBytes) {
  for (const Table* table : tables) {
    for (const Case& test : table->cases) {
      const std::string_view bytes = test.bytes;
      // Starts at 1 and stops before the end, so both halves have at least one byte; ESC [ A is
      // cut after its first and its second byte. Input of a single byte skips this loop.
      for (std::size_t split = 1; split < bytes.size(); ++split) {
        SCOPED_TRACE(std::string(table->terminal) + ": " + test.name + ", split at " +
                     std::to_string(split));
        EXPECT_EQ(decodePieces({bytes.substr(0, split), bytes.substr(split)}, table->kitty),
                  test.events);
      }
      // Views of one byte each into the table's string. This covers what a single cut can't:
      // several waits in a row within the same sequence.
      std::vector<std::string_view> single;
      for (std::size_t i = 0; i < bytes.size(); ++i) single.push_back(bytes.substr(i, 1));
      SCOPED_TRACE(std::string(table->terminal) + ": " + test.name + ", byte by byte");
      EXPECT_EQ(decodePieces(single, table->kitty), test.events);
    }
  }
}

// An ESC may be the Escape key or the start of a sequence, and feeding alone can't decide it. The
// flush stands for the timeout that settles it as the key.
TEST(KeyDecoderTest, HoldsALoneEscapeUntilTheTimeout) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.feed("\033", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(decoder.hasPending());
  decoder.flushPending(events);
  EXPECT_EQ(events, std::vector{chr(27)});
  EXPECT_FALSE(decoder.hasPending());
}

// Without a flush in between, the held ESC joins the letter of the next read. It must come out as
// one event, not as Escape and then x.
TEST(KeyDecoderTest, TakesEscapeAndALetterInTheNextReadAsAlt) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.feed("\033", events);
  decoder.feed("x", events);
  EXPECT_EQ(events, std::vector{extAlt(45)});
  EXPECT_FALSE(decoder.hasPending());
}

// Even with the parameters read the key is open until its final byte: the same ESC [1;5 would be
// Ctrl+Down if a B came next.
TEST(KeyDecoderTest, WaitsForTheRestOfASequence) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.feed("\033[1;5", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(decoder.hasPending());
  decoder.feed("A", events);
  EXPECT_EQ(events, std::vector{extCtrl(141)});
  EXPECT_FALSE(decoder.hasPending());
}

// Giving up on a sequence drops all of it, so 1, ; and 5 don't appear as typed text. The letter
// after it must come out plain, which shows that no part of the old sequence is left.
TEST(KeyDecoderTest, DropsASequenceCutShortByTheTimeoutAndGoesOn) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.feed("\033[1;5", events);
  decoder.flushPending(events);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(decoder.hasPending());
  decoder.feed("a", events);
  EXPECT_EQ(events, std::vector{chr('a')});
}

// C3 and A9 together are é, 0x82 in the code page. The first byte alone could also be an Alt key
// sent with eight-bit meta, which is why it has to be held until the second arrives.
TEST(KeyDecoderTest, WaitsForTheRestOfAUtf8Character) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.feed("\xc3", events);
  EXPECT_TRUE(decoder.hasPending());
  decoder.feed("\xa9", events);
  EXPECT_EQ(events, std::vector{chr(0x82)});
}

// A bare ESC is Escape in this mode and not an Alt prefix, but it still can't be given out at
// once, as the protocol's own sequences start with it. One event is expected: the held byte
// belongs to the sequence and isn't an Escape of its own.
TEST(KeyDecoderTest, HoldsALoneEscapeInKittyModeForTheSequenceAfterIt) {
  KeyDecoder decoder;
  decoder.setKittyProtocol(true);
  std::vector<KeyEvent> events;
  decoder.feed("\033", events);
  EXPECT_TRUE(decoder.hasPending());
  decoder.feed("[27u", events);
  EXPECT_EQ(events, std::vector{chr(27)});
}

// The key tester asks for the keys without a PC code too: each is one ordinary key without
// a code or modifiers, in the place where it was typed; a release still gives nothing, and the
// quiz's own decoder (the tables above) keeps giving nothing for any of them.
TEST(KeyDecoderTest, ReportsKeysWithoutAPcCodeWhenAsked) {
  // No queued code and no flags. Ctrl+euro is expected to equal this too, so the modifier is
  // dropped for such keys.
  const KeyEvent uncoded = pc(PcKey::Ordinary);
  const struct {
    const char* name;
    std::string_view bytes;
    bool kitty;
    std::vector<KeyEvent> events;
  } cases[] = {
      {"euro", "€", false, {uncoded}},
      {"between characters", "a€日b", false, {chr('a'), uncoded, uncoded, chr('b')}},
      {"kitty: euro", "\033[8364u", true, {uncoded}},
      {"kitty: euro released", "\033[8364;1:3u", true, {}},
      {"kitty: Ctrl+euro", "\033[8364;5u", true, {uncoded}},
      {"kitty: Super is no key at all", "\033[57444;9u", true, {}},
      {"the chord prefix ends at it", "\036€b", false, {uncoded, chr('b')}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    KeyDecoder decoder;
    decoder.setKittyProtocol(test.kitty);
    // The setting is per decoder and changes the result for the same bytes: the UTF-8 table, which
    // runs without it, expects nothing for the euro sign.
    decoder.setReportUncodedKeys(true);
    std::vector<KeyEvent> events;
    decoder.feed(test.bytes, events);
    decoder.flushPending(events);
    EXPECT_EQ(events, test.events);
  }
}

// The chord prefix is a state, not held bytes: nothing is pending and there is no deadline, so the
// user may take any time before the second key. An ESC, by contrast, is settled by the flush.
TEST(KeyDecoderTest, KeepsTheChordPrefixOverTheTimeout) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.feed("\036", events);
  EXPECT_FALSE(decoder.hasPending());
  EXPECT_EQ(decoder.pendingExpiry(), std::nullopt);
  decoder.flushPending(events);
  EXPECT_TRUE(events.empty());
  decoder.feed("n", events);
  EXPECT_EQ(events, std::vector{pauseChord});
  // The chord is over: the same letter again is the letter.
  decoder.feed("n", events);
  // The parentheses around the vector are needed because the preprocessor doesn't treat braces as
  // grouping; the comma inside would otherwise split the macro's arguments.
  EXPECT_EQ(events, (std::vector{pauseChord, chr('n')}));
}

// That a sequence is being skipped must be remembered between reads. The second read is only
// digits, without an introducer, and would be typed as 200 characters if the decoder had
// forgotten. The ~ then ends the skipping and the x is a key again.
TEST(KeyDecoderTest, SkipsTheRestOfAnOverLongSequenceInLaterReads) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.feed("\033[" + std::string(200, '1'), events);
  EXPECT_TRUE(decoder.hasPending());
  decoder.feed(std::string(200, '2'), events);
  decoder.feed("~x", events);
  EXPECT_EQ(events, std::vector{chr('x')});
  EXPECT_FALSE(decoder.hasPending());
}

// The 5 after the flush would be swallowed as one more parameter if the skipping were still on, so
// it has to be a byte that could have continued the sequence.
TEST(KeyDecoderTest, ForgetsAnOverLongSequenceAtTheTimeout) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.feed("\033[" + std::string(200, '1'), events);
  decoder.flushPending(events);
  EXPECT_FALSE(decoder.hasPending());
  decoder.feed("5", events);
  EXPECT_EQ(events, std::vector{chr('5')});
}

// Nothing ends these strings but the cap, which keeps a string without a terminator from
// swallowing typing for good.
TEST(KeyDecoderTest, EndsAStringThatRunsPastItsCap) {
  struct CapCase {
    const char* name;
    std::size_t payload;  // bytes after the introducer, before the "a"
    std::vector<KeyEvent> events;
  };
  const CapCase cases[] = {
      {"the cap's last byte is still the string's", ReplyReader::longestString - 1, {chr('b')}},
      {"past the cap it is typing again", ReplyReader::longestString, {chr('a'), chr('b')}},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The five bytes of 52;c; count towards the payload, hence the subtraction. With a payload one
    // below the cap, the a is the last byte that fits and is swallowed, so only b comes out; with
    // a payload equal to the cap, the a is already past it.
    EXPECT_EQ(decode("\033]52;c;" + std::string(c.payload - 5, 'c') + "ab"), c.events);
  }
}

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;

// Bytes that arrive at given times after the start; between them the host's wait may end.
// With `discard`, the keys typed so far are discarded at that time, before the bytes arrive.
struct Arrival {
  // Counted from the start, not from the arrival before. The times in a list must not go down, as
  // decodeInTime sets its clock straight to them.
  std::chrono::milliseconds at;
  // May be empty, as in the cases that only discard at that moment.
  std::string bytes;
  bool discard = false;
};

// What the decoder is told before the first byte.
struct Setting {
  std::chrono::milliseconds delay = KeyDecoder::defaultEscapeDelay;
  bool kitty = false;
  bool asked = false;  // the start-up questions went out at the start
};

// For cases that vary only the escape delay; the keyboard protocol stays off and no questions
// count as asked.
struct DelayCase {
  const char* name;
  std::chrono::milliseconds delay;
  std::vector<Arrival> arrivals;
  std::vector<KeyEvent> events;
};

// With all three asked, replies are owed from the start. The device attributes count as the last
// one: in the timed cases their arrival alone brings the normal escape delay back, though the
// other two were not answered.
const TerminalQuestions everyQuestion{true, true, true};

// Runs a host's loop by the decoder's own rule: wait for the next bytes, or until the expiry
// the decoder gives; call expire whenever the wait ends. Then the bytes stop for good, and
// every byte held is taken by its deadline.
std::vector<KeyEvent> decodeInTime(const Setting& setting, const std::vector<Arrival>& arrivals) {
  KeyDecoder decoder;
  decoder.setEscapeDelay(setting.delay);
  decoder.setKittyProtocol(setting.kitty);
  std::vector<KeyEvent> events;
  // The times are made up and counted from the clock's epoch, so the tests never sleep and don't
  // depend on how fast they run.
  const Clock::time_point start{};
  if (setting.asked) decoder.askedReplies(everyQuestion, start);
  Clock::time_point now = start;
  for (const Arrival& arrival : arrivals) {
    const Clock::time_point next = start + arrival.at;
    // A loop and not a single check, as several deadlines may pass before the next arrival: after
    // each one the decoder is asked again whether it still holds something.
    while (const std::optional<Clock::time_point> expiry = decoder.pendingExpiry()) {
      // A deadline that falls exactly on the arrival is left to the expire call after the loop,
      // which runs at that same time and still before the new bytes.
      if (*expiry >= next) break;
      now = *expiry;
      decoder.expire(now, events);
    }
    now = next;
    // Must come before the feed, or bytes that arrive too late would join the held ones. With a
    // delay of 25 ms, an ESC at 0 and [A at 60 have to give Escape, [ and A, not the Up key.
    decoder.expire(now, events);
    // Both steps are needed: clearing drops the keys already decoded, and discardHeld deals with
    // what is still undecided. An ESC from 0 ms has become a key by a discard at 150 ms and goes
    // with the first; at 50 ms it is still held and goes with the second.
    if (arrival.discard) {
      events.clear();
      decoder.discardHeld();
    }
    decoder.feed(arrival.bytes, now, events);
  }
  while (const std::optional<Clock::time_point> expiry = decoder.pendingExpiry()) {
    // Keeps the clock from running backwards if the decoder gives a deadline that has already
    // passed.
    now = std::max(now, *expiry);
    decoder.expire(now, events);
  }
  // The loop above ends when there is no deadline left. Bytes held at that point would be held for
  // good, and this is what catches them.
  EXPECT_FALSE(decoder.hasPending());
  return events;
}

std::vector<KeyEvent> decodeInTime(const DelayCase& c) {
  return decodeInTime({.delay = c.delay}, c.arrivals);
}

// The same bytes change their meaning with the time between them: ESC and a letter 90 ms apart are
// one Alt key under a delay of 100 ms, and two keys at 110 ms. In the case of the long string the
// gaps are 80, 80 and 90 ms, so each is within the delay although the whole takes 250 ms.
TEST(KeyDecoderTest, TakesHeldBytesAsTheyStandOnlyAfterTheEscapeDelay) {
  const DelayCase cases[] = {
      {"a lone ESC is Escape once the delay is over", 100ms, {{0ms, "\033"}}, {chr(27)}},
      {"an arrow split by 60 ms is still the arrow",
       100ms,
       {{0ms, "\033"}, {60ms, "[A"}},
       {ext(72)}},
      {"split by more than the delay it falls apart, never into an answer",
       25ms,
       {{0ms, "\033"}, {60ms, "[A"}},
       {chr(27), chr('['), chr('A')}},
      {"ESC and a letter within the delay is Alt with it",
       100ms,
       {{0ms, "\033"}, {90ms, "a"}},
       {extAlt(30)}},
      {"ESC and a letter after the delay are Escape and the letter",
       100ms,
       {{0ms, "\033"}, {110ms, "a"}},
       {chr(27), chr('a')}},
      {"no delay at all", 0ms, {{0ms, "\033"}, {1ms, "a"}}, {chr(27), chr('a')}},
      {"ESC P alone is Alt+Shift+P", 100ms, {{0ms, "\033P"}, {150ms, "a"}}, {extAlt(25), chr('a')}},
      {"a string's delay counts from its last byte",
       100ms,
       {{0ms, "\033]11;"}, {80ms, "rgb:aaaa"}, {160ms, "/bbbb/cccc"}, {250ms, "\007a"}},
       {chr('a')}},
      {"a string whose rest does not come within the delay ends",
       100ms,
       {{0ms, "\033]11;rgb:aaaa"}, {150ms, "b"}},
       {chr('b')}},
  };
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeInTime(c), c.events);
  }
}

TEST(KeyDecoderTest, TellsTheHostWhenItsHeldBytesExpire) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  const Clock::time_point start{};
  EXPECT_EQ(decoder.pendingExpiry(), std::nullopt);

  decoder.feed("\033", start, events);
  // The deadline is the time passed to feed plus the delay. A host can use it as the end of its
  // wait instead of keeping the delay itself.
  EXPECT_EQ(decoder.pendingExpiry(), start + KeyDecoder::defaultEscapeDelay);
  decoder.expire(start + 99ms, events);
  EXPECT_TRUE(events.empty());
  // The deadline is inclusive: nothing happens at 99 ms, and the key comes at exactly 100 ms. A
  // host that wakes right at the expiry therefore makes progress and doesn't wait again for the
  // same time.
  decoder.expire(start + 100ms, events);
  EXPECT_EQ(events, std::vector{chr(27)});
  EXPECT_EQ(decoder.pendingExpiry(), std::nullopt);
}

// Nothing is held without a deadline, in either keyboard mode; a reply's start that is owed
// waits for its rest up to the reply limit; a report of the colours cut short ends at the
// first byte no report holds; and the keys held at a discard go with it.
TEST(KeyDecoderTest, HoldsNothingPastItsDeadline) {
  struct TimedCase {
    const char* name;
    Setting setting;
    std::vector<Arrival> arrivals;
    std::vector<KeyEvent> events;
  };
  const Setting kitty{.kitty = true};
  // While replies are owed, the start of one may wait longer than the escape delay: [?62;22c still
  // joins an ESC that came 300 ms earlier. That must not turn keys into Alt keys, so an ESC
  // followed by a at 150 ms is still Escape and then a.
  const Setting asked{.asked = true};
  const Setting kittyAsked{.kitty = true, .asked = true};
  // 64 bytes between DCS and ST, the longest a report can be.
  const std::string longestReport = "\033P1$r" + std::string(60, '0') + "m";
  // The report is 1$r, 60 digits and m, so 3+60+1 bytes. One more byte ends the string and is
  // typed, while an ST right after it closes the report normally. When a report is owed, a letter
  // that can't belong to one ends it at once: the c and b after the cut are keys, whereas a string
  // nobody asked for would swallow them until its end or its delay.
  const TimedCase cases[] = {
      {"with the keyboard protocol a lone ESC is Escape once the delay is over",
       kitty,
       {{0ms, "\033"}},
       {chr(27)}},
      {"a key of the protocol split by less than the delay",
       kitty,
       {{0ms, "\033[9"}, {60ms, "7u"}},
       {chr('a')}},
      {"one cut short is dropped at the delay, and the next key comes",
       kitty,
       {{0ms, "\033[9"}, {150ms, "b"}},
       {chr('b')}},
      {"a string nobody asked for ends at the delay with the protocol too",
       kitty,
       {{0ms, "\033]11;rgb:aaaa"}, {150ms, "b"}},
       {chr('b')}},
      {"a report of the colours cut short ends at a byte no report holds",
       asked,
       {{0ms, "\033P1$r0;48:2::1:2cb"}},
       {chr('c'), chr('b')}},
      {"the same with the protocol", kittyAsked, {{0ms, "\033P1$r0;48:2::1:2c"}}, {chr('c')}},
      {"a report past the longest one ends there", asked, {{0ms, longestReport + "5"}}, {chr('5')}},
      {"the longest report is still one", asked, {{0ms, longestReport + "\033\\5"}}, {chr('5')}},
      {"a reply's start waits for its rest while the reply is owed",
       asked,
       {{0ms, "\033[?"}, {300ms, "62;22c"}, {400ms, "b"}},
       {chr('b')}},
      {"as does its very first byte",
       asked,
       {{0ms, "\033"}, {300ms, "[?62;22c"}, {400ms, "b"}},
       {chr('b')}},
      {"an Escape typed while replies are owed is still Escape before a late key",
       asked,
       {{0ms, "\033"}, {150ms, "a"}},
       {chr(27), chr('a')}},
      {"an Escape typed just before a reply is the Escape key",
       asked,
       {{0ms, "\033\033[?0u\033\033P1$r0m\033\\"}},
       {chr(27), chr(27)}},
      {"so does a report's", asked, {{0ms, "\033P"}, {300ms, "1$r0;48;5;16m\033\\b"}}, {chr('b')}},
      {"and one that has begun", asked, {{0ms, "\033P1$r"}, {300ms, "0m\033\\b"}}, {chr('b')}},
      {"once the last reply is in, the escape delay holds again",
       asked,
       {{0ms, "\033[?62;22c"}, {10ms, "\033[?"}, {300ms, "1u"}},
       {chr('1'), chr('u')}},
      {"as it does past the reply limit",
       asked,
       {{1100ms, "\033[?"}, {1300ms, "1u"}},
       {chr('1'), chr('u')}},
      {"and when no question was asked",
       {},
       {{0ms, "\033[?"}, {300ms, "1u"}},
       {chr('1'), chr('u')}},
      {"an Escape held at a discard goes with it", {}, {{0ms, "\033"}, {50ms, "", true}}, {}},
      {"so does an arrow's start, with its rest",
       {},
       {{0ms, "\033["}, {50ms, "", true}, {60ms, "A"}, {70ms, "b"}},
       {chr('b')}},
      {"and a chord waiting for its key",
       {},
       {{0ms, "\036"}, {50ms, "", true}, {60ms, "b"}, {70ms, "c"}},
       {chr('c')}},
      {"a key after the discard is a key", {}, {{0ms, "\033"}, {150ms, "a", true}}, {chr('a')}},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeInTime(c.setting, c.arrivals), c.events);
  }
}

// Only a text made up of digits that fits the range counts; a sign, a space, a unit, other text or
// an overflow falls back to the default of 100 ms. A 0 is a valid setting and means no delay at
// all, so it must not be mixed up with "not set".
TEST(KeyDecoderTest, ReadsTheEscapeDelayAsCursesProgramsDo) {
  struct SettingCase {
    // Null stands for a setting that isn't there, and is expected to give the same delay as an
    // empty one.
    const char* setting;
    std::chrono::milliseconds delay;
  };
  const SettingCase cases[] = {
      {nullptr, 100ms}, {"", 100ms},
      {"0", 0ms},       {"25", 25ms},
      {"1000", 1000ms}, {"abc", 100ms},
      {"-5", 100ms},    {"12ms", 100ms},
      {" 25", 100ms},   {"99999999999999999999", 100ms},
  };
  for (const SettingCase& c : cases) {
    // The message picks a word for the null case, since streaming a null character pointer is
    // undefined.
    EXPECT_EQ(escapeDelayFromSetting(c.setting), c.delay)
        << (c.setting == nullptr ? "unset" : c.setting);
  }
}

// Every event a decoder hands out must make sense to the key watcher, whatever the bytes.
void expectWellFormed(const KeyEvent& event) {
  // Other keys, such as Shift or Pause, may queue nothing, so only ordinary ones are checked. This
  // holds for a decoder that wasn't told to report keys without a code.
  if (event.key == PcKey::Ordinary) {
    // Has to be an ASSERT: it leaves this function before the next line reads an empty optional.
    // It returns only from here, and the calling test goes on.
    ASSERT_TRUE(event.queued.has_value());
    EXPECT_NE(*event.queued, QueuedKey{}) << "a key must not queue the break marker";
  }
}

// A C1 byte that opens a terminal string opens it, and the string's payload gives no key.
TEST(KeyDecoderTest, AC1ByteThatOpensAStringOpensIt) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  // The literal is split after \x9d because a hex escape takes in all hex digits that follow;
  // joined to the 0 it would name a different, too large value.
  decoder.feed(
      "\x9d"
      "0;abc\x9c"
      "x",
      events);
  decoder.flushPending(events);
  EXPECT_EQ(events, std::vector<KeyEvent>{chr('x')});
}

TEST(KeyDecoderTest, SurvivesRandomBytes) {
  // Bytes that sequences and strings are made of, so that the noise often looks like one.
  constexpr std::string_view alphabet =
      "\033\033\033[[O;:?<$^@~0123456789AaRu\r\x7f\x1e\x80\xc3\xe2]P_\\\a\x18\x9d\x9c";
  // A fixed seed with a generator whose output the standard defines gives the same noise in each
  // run, so a failure can be repeated.
  std::mt19937 random(20240611);
  // Both modes draw from the one generator, so the second mode sees other noise than the first. A
  // change to the number of rounds or draws changes all the input after it.
  for (const bool kitty : {false, true}) {
    for (int round = 0; round < 2000; ++round) {
      KeyDecoder decoder;
      decoder.setKittyProtocol(kitty);
      std::vector<KeyEvent> events;
      // Lengths run from 0 to 47. With an empty string nothing is fed before the flush, which has
      // to cope with that too.
      std::string noise(random() % 48, '\0');
      for (char& byte : noise) {
        // About half the bytes come from the alphabet, where ESC is listed several times to make
        // sequences likely; the rest may be any of the 256 values.
        byte = random() % 2 == 0 ? alphabet[random() % alphabet.size()]
                                 : static_cast<char>(random() % 256);
      }
      std::size_t at = 0;
      while (at < noise.size()) {
        // Pieces of 1 to 8 bytes, so reads end in the middle of sequences as well. The last one
        // may ask for more than is left, which substr cuts to the end of the noise.
        const std::size_t piece = 1 + random() % 8;
        decoder.feed(std::string_view(noise).substr(at, piece), events);
        at += piece;
      }
      decoder.flushPending(events);
      ASSERT_FALSE(decoder.hasPending());
      for (const KeyEvent& event : events) expectWellFormed(event);
      events.clear();
      // After the flush a plain key must come out alone, whatever the noise left open. The letter
      // matters: a chord prefix outlives the flush, so b, n or p could complete a chord, while x
      // drops the prefix and is itself.
      decoder.feed("x", events);
      ASSERT_EQ(events, std::vector{chr('x')});
    }
  }
}

// The replies to the start-up questions are learnt from among the keys, whole or split over
// reads, and are never keys themselves; anything that only looks like them is learnt as
// nothing, and the keys around them still come out.
TEST(KeyDecoderTest, LearnsTheTerminalsRepliesFromAmongTheKeys) {
  // One stream of bytes and the replies the decoder should have learnt from it. All three flags
  // false means that the bytes only resemble a reply.
  struct ReplyCase {
    const char* name;
    std::string bytes;
    bool keyboardProtocol;
    bool directColor;
    bool deviceAttributes;
  };
  // Reports the background as the direct colour 1, 2, 3. The near misses below vary it by a
  // little: 30 for the last part and 148 for the 48 show that the setting is compared as whole
  // parameters, not found as part of a longer text.
  const std::string exact = "\033P1$r0;48:2::1:2:3m\033\\";
  const ReplyCase cases[] = {
      {"every reply, as xterm sends them", "\033[?0u" + exact + "\033[?64;1;2c", true, true, true},
      {"the colour as plain parameters", "\033P1$r0;48;2;1;2;3m\033\\", false, true, false},
      {"the colour without its colour space", "\033P1$r48:2:1:2:3m\033\\", false, true, false},
      {"a palette entry", "\033P1$r0;48;5;16m\033\\", false, false, false},
      {"another colour", "\033P1$r0;48:2::1:2:30m\033\\", false, false, false},
      {"the colour inside a longer setting", "\033P1$r0;148:2::1:2:3m\033\\", false, false, false},
      {"the colour as foreground", "\033P1$r38:2::1:2:3m\033\\", false, false, false},
      {"not supported", "\033P0$r\033\\", false, false, false},
      {"no report number", "\033P$r48:2::1:2:3m\033\\", false, false, false},
      {"another report", "\033P1$r48:2::1:2:3r\033\\", false, false, false},
      {"a capability reply", "\033P1+r48:2::1:2:3m\033\\", false, false, false},
      {"an OSC string", "\033]1$r48:2::1:2:3m\033\\", false, false, false},
      {"cancelled", "\033P1$r48:2::1:2:3m\030", false, false, false},
      {"ended by BEL", "\033P1$r48:2::1:2:3m\007", false, false, false},
      {"broken off by a key", "\033P1$r48:2::1:2:3m\033[A", false, false, false},
      {"longer than any report", "\033P1$r" + std::string(100, '0') + ";48:2::1:2:3m\033\\", false,
       false, false},
      {"the attributes without their marker", "\033[64;1c", false, false, false},
      {"the flags without their marker", "\033[0u", false, false, false},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both ends are included: at 0 the whole reply is in the second read, and at the full length
    // it is in the first. A key stands on each side so that the reply is never alone in the
    // stream.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      KeyDecoder decoder;
      std::vector<KeyEvent> events;
      decoder.feed("a" + c.bytes.substr(0, split), events);
      decoder.feed(c.bytes.substr(split) + "b", events);
      // Read without a flush, so a reply must be known as soon as its last byte is in and can't
      // depend on a timeout.
      const TerminalReplies replies = decoder.takeReplies();
      EXPECT_EQ(replies.keyboardProtocol, c.keyboardProtocol) << "split at " << split;
      EXPECT_EQ(replies.directColor, c.directColor) << "split at " << split;
      EXPECT_EQ(replies.deviceAttributes, c.deviceAttributes) << "split at " << split;
      // Stops the test here, as front() of an empty vector is undefined.
      ASSERT_FALSE(events.empty());
      // Only the first event is compared, because what follows differs between the cases: the one
      // broken off by a key has a cursor key before the b.
      EXPECT_EQ(events.front(), chr('a'));
      // Taken once: a second look finds nothing new.
      const TerminalReplies again = decoder.takeReplies();
      EXPECT_FALSE(again.keyboardProtocol || again.directColor || again.deviceAttributes);
    }
  }
}

}  // namespace
}  // namespace veldran::platform
