// A hundred thousand keys that the host hands over a burst at a time, at the console's waits,
// while the console polls, waits and runs its step checks: every key that queues something
// comes out of the polls exactly once and in the order typed, keys that queue nothing never
// come out, and the quiz takes its thirteen answers from among them in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/PcKeyboard.h"
#include "quiz/QuizDriver.h"
#include "support/FakeDevices.h"
#include "support/ScorePage.h"

namespace veldran {
namespace {

using console::EventWait;
using console::KeyEvent;
using console::KeyText;
using console::PcKey;
using testing::FakeMachine;

constexpr std::size_t keyCount = 100'000;

// Each look at the host's events hands over a burst of 1 to 300 of the keys, as a terminal
// read takes what has arrived; once all are handed over, the keyboard goes quiet and the fake
// counts it as gone.
void typeInBursts(FakeMachine& machine, const std::vector<KeyEvent>& keys, std::uint32_t seed) {
  machine.events.onWait = [&machine, &keys, random = std::mt19937(seed), at = std::size_t{0}](
                              EventWait::Deadline, EventWait::Input) mutable {
    const std::size_t length = std::min<std::size_t>(keys.size() - at, 1 + random() % 300);
    for (std::size_t i = 0; i < length; ++i) machine.events.type(keys[at + i]);
    at += length;
  };
}

// The extended codes a poll hands out.
std::vector<std::uint8_t> acceptedExtendedCodes() {
  std::vector<std::uint8_t> codes;
  for (int code = 0; code < 256; ++code) {
    if (console::isAcceptedExtendedCode(static_cast<std::uint8_t>(code))) {
      codes.push_back(static_cast<std::uint8_t>(code));
    }
  }
  return codes;
}

// A key that queues nothing: a release, or a lone Shift or Ctrl.
KeyEvent silentKey(std::mt19937& random) {
  switch (random() % 3) {
    case 0: {
      KeyEvent release = KeyEvent::character(static_cast<std::uint8_t>('a' + random() % 3));
      release.released = true;
      return release;
    }
    case 1:
      return {PcKey::Shift, false, false, false, std::nullopt};
    default:
      return {PcKey::Ctrl, false, true, false, std::nullopt};
  }
}

TEST(TypeAheadStress, EveryKeyTypedFromAnotherThreadIsPolledOnceInOrder) {
  std::mt19937 random(20240601);
  const std::vector<std::uint8_t> extended = acceptedExtendedCodes();
  std::vector<KeyEvent> keys;
  std::vector<KeyText> expected;
  while (expected.size() < keyCount) {
    const auto kind = random() % 10;
    if (kind == 0) {
      keys.push_back(silentKey(random));
    } else if (kind <= 3) {
      const std::uint8_t code = extended[random() % extended.size()];
      keys.push_back(KeyEvent::extended(code));
      expected.push_back(KeyText::extended(code));
    } else {
      // Every character code but 0, which is no character.
      const auto code = static_cast<std::uint8_t>(1 + random() % 255);
      keys.push_back(KeyEvent::character(code));
      expected.push_back(KeyText::character(code));
    }
  }

  FakeMachine machine;
  std::vector<KeyText> polled;
  polled.reserve(keyCount);
  typeInBursts(machine, keys, 7);
  const int status = machine.run([&] {
    // Polls as the quiz does: a step check before each poll, a wait when nothing came. When
    // the keyboard is unplugged with nothing left to take, the wait ends the program.
    while (polled.size() < keyCount) {
      machine.console.beginStep(static_cast<console::StepNumber>(100 + polled.size() % 7));
      const KeyText key = machine.console.KeyPoll();
      if (key.empty()) {
        machine.console.awaitInput();
      } else {
        polled.push_back(key);
      }
    }
  });

  EXPECT_EQ(status, 0);
  ASSERT_EQ(polled.size(), expected.size());
  const auto [wrong, right] = std::mismatch(polled.begin(), polled.end(), expected.begin());
  EXPECT_TRUE(wrong == polled.end())
      << "key " << (wrong - polled.begin()) << " of " << polled.size() << " is not the one typed";
}

// The answers in the order of the questions, and what they add up to.
struct AnswerCase {
  const char* answers;
  float score;
  friend void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << '"' << c.answers << "\" for " << c.score;
  }
};

class JunkAroundTheAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(JunkAroundTheAnswers, TheQuizTakesItsThirteenAnswersInOrder) {
  const AnswerCase& answerCase = GetParam();
  const std::string answers = answerCase.answers;
  ASSERT_EQ(answers.size(), 13U);

  // Junk: every character that answers nothing, extended keys, keys that queue nothing.
  std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>{}(answers)));
  const std::vector<std::uint8_t> extended = acceptedExtendedCodes();
  auto junk = [&] {
    const auto kind = random() % 4;
    if (kind == 0) return silentKey(random);
    if (kind == 1) return KeyEvent::extended(extended[random() % extended.size()]);
    std::uint8_t code = 0;
    do {
      code = static_cast<std::uint8_t>(1 + random() % 255);
    } while (std::string_view("aAbBcC").find(static_cast<char>(code)) != std::string_view::npos);
    return KeyEvent::character(code);
  };
  // The answers at random places, in order; the key after the last one ends the score page.
  std::vector<std::size_t> places;
  for (int i = 0; i < 13; ++i) places.push_back(random() % (keyCount - 1));
  std::sort(places.begin(), places.end());
  std::vector<KeyEvent> keys;
  std::size_t answered = 0;
  for (std::size_t i = 0; i < keyCount; ++i) {
    if (answered < 13 && places[answered] <= i) {
      keys.push_back(KeyEvent::character(static_cast<std::uint8_t>(answers[answered++])));
    } else {
      keys.push_back(junk());
    }
  }
  keys.push_back(KeyEvent::character(13));
  ASSERT_EQ(answered, 13U);

  FakeMachine machine;
  machine.system.outputIsConsole = false;  // the transcript is what the quiz wrote
  typeInBursts(machine, keys, 11);
  const int status = machine.run([&] { quiz::QuizDriver(machine.console).run(); });

  EXPECT_EQ(status, 0);
  const std::string& transcript = machine.output.bytes;
  std::string scoreLine = testing::scoreRow(answerCase.score);
  scoreLine.erase(scoreLine.find_last_not_of(' ') + 2);  // the number keeps its space
  EXPECT_NE(transcript.find("\r\n" + scoreLine + "\r\n"), std::string::npos) << scoreLine;
  std::size_t prompts = 0;
  for (std::size_t at = transcript.find("Choose a, b or c:"); at != std::string::npos;
       at = transcript.find("Choose a, b or c:", at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 13U);
  EXPECT_TRUE(transcript.ends_with("\r\nThanx for using this software!\r\n"))
      << transcript.substr(transcript.size() > 300 ? transcript.size() - 300 : 0);
  for (int number = 1; number <= 13; ++number) {
    EXPECT_NE(transcript.find("Question " + std::to_string(number) + ":\r\n"), std::string::npos)
        << "question " << number;
  }
}

// An answer lost leaves the quiz waiting at question 13 when the keys run out, so no farewell;
// an answer doubled or taken out of order moves the others onto questions whose weights give
// another score.
INSTANTIATE_TEST_SUITE_P(
    Answers, JunkAroundTheAnswers,
    ::testing::Values(AnswerCase{"cbcabcabaccab", 13.0F}, AnswerCase{"aaaaaaaaaaaaa", 1.0F},
                      AnswerCase{"CBCABCABACCAC", 12.5F}, AnswerCase{"abcabcabcabca", 4.0F},
                      AnswerCase{"bcaBCAbcaBCAc", 3.5F}, AnswerCase{"ccccccccccccb", 6.0F}),
    [](const auto& info) { return std::string(info.param.answers); });

}  // namespace
}  // namespace veldran
