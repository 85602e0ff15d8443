// A hundred thousand keys typed ahead into the terminal at once: junk keys of every kind with
// the thirteen answers spread among them. None may be lost and none doubled: the quiz must
// take exactly those answers, in order, and show the score they make.

#include <random>

#include "E2eTest.h"
#include "FaultCases.h"

namespace veldran::fault {
namespace {

using e2e::TerminalSession;

constexpr std::size_t keyCount = 100'000;

// Keys that answer nothing, as a terminal sends them. Sequences come whole; even if a slow
// read broke one apart at the escape timeout, none of its pieces would be an answer.
const std::vector<std::string>& junkKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> result;
    for (char c = ' '; c <= '~'; ++c) {
      if (std::string_view("aAbBcC").find(c) == std::string_view::npos) result.emplace_back(1, c);
    }
    for (const char* sequence : {"\t", "\r", "\x7f", "\x08", "\x01", "\x13", "\x11", "\x1b[D",
                                 "\x1b[C", "\x1b[H", "\x1b[F", "\x1bOP", "\x1bOQ", "\x1b[15~",
                                 "\x1b[2~", "\x1b[1;5D", "\x1b[1;2H", "\xc3\xa9", "\xe2\x82\xac"}) {
      result.emplace_back(sequence);
    }
    return result;
  }();
  return keys;
}

struct FloodCase {
  const char* name;
  std::string answers;
  std::string scoreRow;
  std::string verdictRow;
  friend void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }
};

class TypedAhead : public ::testing::TestWithParam<FloodCase> {};

TEST_P(TypedAhead, EveryAnswerAmongAHundredThousandKeysIsTakenOnceInOrder) {
  const FloodCase& c = GetParam();
  ASSERT_EQ(c.answers.size(), 13U);
  constexpr e2e::ColorMode mode = e2e::ColorMode::TrueColor;

  // The first twelve answers at random places among the keys, the last one at their end, so
  // that the score page waits for a key once they are all taken.
  std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>{}(c.answers)));
  std::vector<std::size_t> places;
  for (int i = 0; i < 12; ++i) places.push_back(random() % keyCount);
  std::sort(places.begin(), places.end());
  std::string keys;
  std::size_t next = 0;
  for (std::size_t i = 0; i < keyCount; ++i) {
    while (next < places.size() && places[next] == i) keys += c.answers[next++];
    const auto& junk = junkKeys();
    keys += junk[random() % junk.size()];
  }
  keys += c.answers[12];

  TerminalSession session(e2e::quizLaunch(mode));
  ASSERT_TRUE(e2e::waitForQuestion(session, 1));
  session.type(keys);
  ASSERT_TRUE(e2e::waitForScreen(session, e2e::scorePage(c.scoreRow, c.verdictRow), mode));
  session.type(anyKey);
  ASSERT_TRUE(e2e::waitForScreen(session, e2e::farewellScreen(), mode));
  EXPECT_TRUE(e2e::endsWithStatus(session, e2e::exitedWith(0)));
  EXPECT_EQ(joined(e2e::givenBackProblems(session)), "");
  EXPECT_EQ(session.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Floods, TypedAhead,
    ::testing::Values(
        FloodCase{"FullMarks", std::string(fullMarks), "Your score: 13 ",
                  std::string(e2e::realGuyLabel) + " 100 "},
        FloodCase{"UpperCase", "CBCABCABACCAC", "Your score: 12.5 ",
                  std::string(e2e::realGuyLabel) + " 87.5 "},
        FloodCase{"NotARealGuy", "aaaaaaaaaaaaa", "Your score: 1 ", std::string(e2e::notARealGuy)},
        FloodCase{"Halves", "abababababaaa", "Your score: 2.5 ", std::string(e2e::notARealGuy)},
        FloodCase{"Negative", "aAabAabAcaAba", "Your score:-3 ", std::string(e2e::notARealGuy)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::fault
