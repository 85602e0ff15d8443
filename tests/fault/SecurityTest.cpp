// Nothing that comes from outside may reach the terminal as a control sequence: not a byte on
// the screen (every byte shows as its code page 437 glyph), not a typed key, not a byte of
// redirected input, not a terminal's reply to the start-up queries, however broken.

#include <vterm.h>

#include <string>
#include <string_view>

#include "FaultCases.h"
#include "console/TextScreen.h"
#include "platform/common/CodePage437.h"
#include "platform/common/ScreenEncoder.h"

namespace veldran::fault {
namespace {

std::string fullMarksVerdict() {
  return std::string(e2e::realGuyLabel) + " 100 ";
}

using platform::ColorMode;

// Decodes one UTF-8 character at `at`; 0xFFFFFFFF for a malformed one.
char32_t decodeUtf8(std::string_view bytes, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead >= 0x80 && lead < 0xC2) return 0xFFFFFFFF;
  if (at + length > bytes.size()) return 0xFFFFFFFF;
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0xFFFFFFFF;
    code = (code << 6) | (next & 0x3F);
  }
  at += length;
  return code;
}

// What in the encoder's output is not one of its own moves and colour changes (CSI with
// digits and semicolons, CR, LF) or a printable character; empty when there is nothing.
std::string foreignBytes(std::string_view out) {
  std::size_t at = 0;
  while (at < out.size()) {
    const auto byte = static_cast<unsigned char>(out[at]);
    if (byte == 0x1b) {
      std::size_t end = at + 1;
      if (end >= out.size() || out[end] != '[')
        return "ESC not followed by [ at " + std::to_string(at);
      ++end;
      while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
      if (end >= out.size() || std::string_view("HCKJm").find(out[end]) == std::string_view::npos) {
        return "unexpected control sequence at " + std::to_string(at);
      }
      at = end + 1;
    } else if (byte == '\r' || byte == '\n') {
      ++at;
    } else if (byte < 0x20 || byte == 0x7F) {
      return "control byte " + std::to_string(byte) + " at " + std::to_string(at);
    } else {
      const char32_t code = decodeUtf8(out, at);
      if (code == 0xFFFFFFFF) return "malformed UTF-8 at " + std::to_string(at);
      if (code >= 0x80 && code <= 0x9F) return "C1 control at " + std::to_string(at);
    }
  }
  return "";
}

struct EncoderCase {
  const char* name;
  ColorMode colors;
  bool backgroundColorErase;
  friend void PrintTo(const EncoderCase& c, std::ostream* out) { *out << c.name; }
};

class EveryByte : public ::testing::TestWithParam<EncoderCase> {};

// All 256 bytes on the screen, eight rows of 32, through the encoder and a terminal emulator:
// each cell shows its glyph, and the bytes sent hold nothing but the encoder's own cursor moves
// and colours.
TEST_P(EveryByte, ReachesTheTerminalAsItsGlyphAndNeverAsAControl) {
  const EncoderCase& c = GetParam();
  console::TextScreen screen;
  screen.takeOver({1, 1});
  screen.setColors({7, 1, 1});
  screen.clearScreen();
  for (int row = 0; row < 8; ++row) {
    std::string line;
    for (int column = 0; column < 32; ++column)
      line.push_back(static_cast<char>(row * 32 + column));
    screen.writeLine(line);
  }
  platform::ScreenEncoder encoder({c.colors, c.backgroundColorErase});
  encoder.resize(25, 80);
  std::string out;
  encoder.encode(screen, out);
  encoder.encodeFinalCursor(screen.cursor(), out);
  EXPECT_EQ(foreignBytes(out), "");

  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* shown = vterm_obtain_screen(vt);
  vterm_screen_reset(shown, 1);
  vterm_input_write(vt, out.data(), out.size());
  for (int byte = 0; byte < 256; ++byte) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(shown, VTermPos{byte / 32, byte % 32}, &cell);
    const char32_t got = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    const char32_t expected = platform::fromCodePage437(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(got, expected) << "byte " << byte;
  }
  vterm_free(vt);
}

INSTANTIATE_TEST_SUITE_P(Encoders, EveryByte,
                         ::testing::Values(EncoderCase{"TrueColor", ColorMode::TrueColor, false},
                                           EncoderCase{"Palette256", ColorMode::Palette256, true},
                                           EncoderCase{"Ansi16", ColorMode::Ansi16, false},
                                           EncoderCase{"Ansi8", ColorMode::Ansi8, true},
                                           EncoderCase{"Monochrome", ColorMode::Monochrome, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage437Glyphs, AreNeverControlCharacters) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = platform::fromCodePage437(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph <= 0x9F) &&
                !(glyph >= 0xD800 && glyph <= 0xDFFF) && glyph <= 0x10FFFF)
        << "byte " << byte << " shows as U+" << std::hex << static_cast<unsigned>(glyph);
  }
}

// Strings a terminal sends, of its own or because a hostile program asked it to: replies to
// queries, a clipboard, a title. Their payloads hold the answers a, b and c; none of their
// bytes is an answer, so the quiz goes on as if they had not come.
constexpr std::string_view hostileStrings =
    "\x1b]11;rgb:aaaa/bbbb/cccc\x07"     // a colour reply (OSC)
    "\x1b]2;pwned-abc\x1b\\"             // a title, ended by ST
    "\x1b]52;c;YWJjYWJj\x07"             // a clipboard: "abcabc"
    "\x1bP1+r636f6c6f7273=616263\x1b\\"  // a capability reply (DCS)
    "\x1b_Gi=1;abc\x1b\\"                // APC
    "\x1b^abc\x1b\\"                     // PM
    "\x1bXabc\x1b\\"                     // SOS
    "\x1b]0;cab\x18"                     // cancelled by CAN
    "\x1bPbca\x1a";                      // cancelled by SUB
// The same strings opened by C1 bytes: in the UTF-8 the program talks with its terminal a C1
// byte is a control, never Alt as the top bit of a byte.
constexpr std::string_view hostileEightBitStrings =
    "\x9d"
    "11;rgb:aaaa/bbbb/cccc\x9c"
    "\x90"
    "1+r616263\x9c"
    "\x9f"
    "abc\x9c";
// Control sequences and bytes that would make the terminal act were they passed on.
constexpr std::string_view hostileControls =
    "\x1b[?1049h\x1b[2J\x1b[6n"  // the other screen, erase, a query
    "\x9b"
    "2J\x9d"
    "0;pwned\x9c"                // the same as 8-bit C1 controls
    "\x05\x07\x0e\x0f\x18\x1a";  // ENQ, BEL, shifts, CAN, SUB
// Redirected input is read byte by byte, each byte a key, so there strings are no strings:
// payloads without the answers, to see that nothing reaches the terminal.
constexpr std::string_view hostileBytesWithoutAnswers =
    "\x1b]2;pwned-title\x07"   // set the window title (OSC)
    "\x1b]52;p;MTIz\x07"       // write the clipboard
    "\x1bP+q70776e6564\x1b\\"  // a terminfo query (DCS)
    "\x1b[?1049h\x1b[2J\x1b[6n"
    "\x9b"
    "2J\x9d"
    "0;pwned\x9c"
    "\x05\x07\x0e\x0f\x18\x1a";

// The control sequences the program sends of its own, counted: its start-up questions, once.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

void expectNothingHostileWasSent(const FaultTerminal& terminal) {
  const std::string& sent = terminal.transcript();
  EXPECT_EQ(sent.find("pwned"), std::string::npos);
  EXPECT_EQ(sent.find("MTIz"), std::string::npos);
  EXPECT_EQ(sent.find("YWJj"), std::string::npos);
  EXPECT_EQ(sent.find("70776e6564"), std::string::npos);
  EXPECT_EQ(sent.find("rgb:"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
  // Its one string is its question for the report of the colours, asked at most once (and
  // not at all where the colours are exact already).
  EXPECT_LE(occurrences(sent, "\x1bP"), 1U);
  EXPECT_EQ(occurrences(sent, "\x1bP"), occurrences(sent, "\x1bP$qm\x1b\\"));
  EXPECT_EQ(sent.find("?1049"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(occurrences(sent, "\x1b[c"), 1U);
  EXPECT_EQ(occurrences(sent, "\x1b[6n"), 0U);
  EXPECT_EQ(sent.find('\x07'), std::string::npos);
}

struct HostileKeysCase {
  const char* name;
  bool kittyKeyboard;
  std::string bytes;  // typed before each answer
  friend void PrintTo(const HostileKeysCase& c, std::ostream* out) { *out << c.name; }
};

class HostileKeys : public ::testing::TestWithParam<HostileKeysCase> {};

// Before each answer the terminal sends the strings: the thirteen answers alone are taken,
// so the score is full marks, and nothing of the strings reaches the terminal.
TEST_P(HostileKeys, AnswerNothingAndNeverReachTheTerminal) {
  const HostileKeysCase& c = GetParam();
  FaultLaunch launch = faultLaunch();
  launch.replies.keyboardProtocol = c.kittyKeyboard;
  FaultTerminal terminal(launch);
  // The keys are sent as the protocol sends them once the program has switched it on.
  if (c.kittyKeyboard) {
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.keyboardProtocolDepth() == 1; }));
  }
  for (std::size_t i = 0; i < fullMarks.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    ASSERT_TRUE(terminal.waitUntil([&] { return showsQuestion(terminal, number); }))
        << terminal.screenDump();
    terminal.type(c.bytes);
    terminal.type(fullMarks.substr(i, 1));
  }
  ASSERT_TRUE(terminal.waitUntil([&] {
    return showsText(terminal, e2e::scorePage("Your score: 13 ", fullMarksVerdict()));
  })) << terminal.screenDump();
  terminal.type(anyKey);
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_TRUE(showsText(terminal, e2e::farewellScreen())) << terminal.screenDump();
  expectNothingHostileWasSent(terminal);
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

INSTANTIATE_TEST_SUITE_P(Keyboards, HostileKeys,
                         ::testing::Values(HostileKeysCase{"AltAsEscPrefix", false,
                                                           std::string(hostileStrings) +
                                                               std::string(hostileEightBitStrings) +
                                                               std::string(hostileControls)},
                                           HostileKeysCase{"KittyProtocol", true,
                                                           std::string(hostileStrings) +
                                                               std::string(hostileEightBitStrings) +
                                                               std::string(hostileControls)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileInput, RedirectedInputNeverReachesTheTerminal) {
  std::string input;
  for (const char answer : fullMarks) {
    input += hostileBytesWithoutAnswers;
    input += answer;
  }
  input += anyKey;
  const e2e::TemporaryFile inputFile(input);
  FaultLaunch launch = faultLaunch();
  launch.input = InputSource::File;
  launch.inputFile = inputFile.path();
  FaultTerminal terminal(launch);
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_TRUE(showsText(terminal, e2e::farewellScreen())) << terminal.screenDump();
  expectNothingHostileWasSent(terminal);
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
}

struct ColorReportCase {
  const char* name;
  std::string report;
  friend void PrintTo(const ColorReportCase& c, std::ostream* out) { *out << c.name; }
};

class HostileColorReport : public ::testing::TestWithParam<ColorReportCase> {};

// Whatever a terminal sends for its report of the colours, the quiz runs on its own grid,
// every answer is taken as typed, and the terminal is given back.
TEST_P(HostileColorReport, ChangesNothingButTheColours) {
  FaultLaunch launch = faultLaunch();
  // Palette colours, which the report may raise: the question is asked.
  launch.environment = {{"TERM", "xterm-256color"}};
  launch.replies.colorReport = GetParam().report;
  FaultTerminal terminal(launch);
  for (std::size_t i = 0; i < fullMarks.size(); ++i) {
    const e2e::ExpectedScreen question =
        e2e::questionScreen(quiz::QuestionBank::question(static_cast<int>(i) + 1));
    ASSERT_TRUE(terminal.waitUntil([&] { return showsText(terminal, question); }))
        << terminal.screenDump();
    terminal.type(fullMarks.substr(i, 1));
  }
  ASSERT_TRUE(terminal.waitUntil(
      [&] { return terminal.rowText(1).find("Score page") != std::string::npos; }));
  terminal.type(anyKey);
  EXPECT_TRUE(endsWith(terminal, exitedWith(0)));
  EXPECT_TRUE(showsText(terminal, e2e::farewellScreen())) << terminal.screenDump();
  expectNothingHostileWasSent(terminal);
  EXPECT_EQ(joined(terminal.givenBackProblems()), "");
  EXPECT_EQ(terminal.standardError(), "");
  EXPECT_EQ(occurrences(terminal.transcript(), "\x1bP$qm\x1b\\"), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HostileColorReport,
    ::testing::Values(
        ColorReportCase{"ThousandsOfDigits", "\x1bP1$r" + std::string(5000, '9') + "m\x1b\\"},
        ColorReportCase{"ThousandsOfSeparators", "\x1bP1$r" + std::string(5000, ';') + "m\x1b\\"},
        ColorReportCase{"TheColourPastTheLengthOfAReport",
                        "\x1bP1$r" + std::string(200, '0') + ";48:2::1:2:3m\x1b\\"},
        ColorReportCase{"NoReportNumber", "\x1bP$r48:2::1:2:3m\x1b\\"},
        ColorReportCase{"CancelledHalfWay", "\x1bP1$r48:2::1:2\x18"},
        ColorReportCase{"BrokenOffByAnotherString", "\x1bP1$r48:2::1:2:3m\x1b]2;pwned\x07"},
        ColorReportCase{"ANumberTooLargeForAColour", "\x1bP1$r48:2::1:2:99999999999999m\x1b\\"},
        ColorReportCase{"TheRightReportTwice",
                        "\x1bP1$r48:2::1:2:3m\x1b\\\x1bP1$r48:2::1:2:3m\x1b\\"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::fault
