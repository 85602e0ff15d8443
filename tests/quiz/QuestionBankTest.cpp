/*
 * Checks the question table against expectations written out by hand: the length of each prompt
 * and option line, the indentation, the weights and the row where the choose prompt lands. The
 * first test walks the bank and the expected cases in step, so a case's position in the list
 * decides which question it describes. Wording is compared in full for one question; for the
 * others a changed line shows up only through its length, lead or characters. The last test ties
 * lookup by number to the same table.
 */
#include "quiz/QuestionBank.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldran::quiz {
namespace {

// One entry per screen line, in characters including the indentation; the options and weights
// stand in the order a, b, c.
struct ScreenCase {
  std::vector<std::size_t> promptLengths;
  std::array<std::vector<std::size_t>, 3> optionLengths;
  std::array<float, 3> weights;
  int chooseRow;
  // How each line of option a must begin, when not the usual "a. " then three spaces.
  std::vector<std::string_view> leadsOfA = {};
};

// The row of "Choose a, b or c:" as the screen lays it out.
int chooseRowOf(const Question& q) {
  // The header takes five rows less here: 6 + 8 prompt lines + 6 option lines = 20. The constant
  // holds only for a question with 14 lines in all.
  if (q.form == HeaderForm::Compact) return 20;
  // With one prompt line and three option lines this gives row 15.
  return 11 + static_cast<int>(q.prompt.size() + q.options.size());
}

// Checks that line starts with lead and that the next character is not a space.
void expectLead(std::string_view line, std::string_view lead) {
  // Keeps the index lead.size() below inside the line.
  ASSERT_GT(line.size(), lead.size()) << line;
  EXPECT_EQ(line.substr(0, lead.size()), lead) << line;
  // Makes the indentation exact: a continuation line with four spaces still starts with three, and
  // fails only here.
  EXPECT_NE(line[lead.size()], ' ') << line;
}

void expectCleanText(std::string_view line) {
  for (char c : line) {
    EXPECT_TRUE(c >= 32 && c <= 126) << "character " << static_cast<int>(c) << " in: " << line;
  }
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.back(), ' ') << line;
}

TEST(QuestionBank, EveryScreenHasItsExactShape) {
  const std::vector<ScreenCase> cases = {
      {{76, 72, 76, 79, 75, 37}, {{{52}, {61}, {17}}}, {0, 0, 1}, 20},
      {{80}, {{{13}, {16}, {12}}}, {0, 1, 0}, 15},
      {{37}, {{{72, 36}, {41}, {69, 75, 19}}}, {0, 0, 1}, 18},
      {{32},
       {{{77, 55, 44, 50, 76, 20}, {68}, {74, 77, 41}}},
       {1, 0, 0},
       22,
       {"a. ", "   ", "      (1) ", "      (2) ", "      (3) ", "          "}},
      {{55}, {{{55}, {73}, {59}}}, {0, 1, 0}, 15},
      {{34}, {{{9}, {9}, {24}}}, {0, 0.5f, 1}, 15},
      {{68, 70, 76, 75, 77, 79, 78, 46}, {{{78}, {76, 19}, {71, 79, 60}}}, {1, 0, 0}, 20},
      {{79, 78, 77, 42}, {{{63}, {21}, {77, 79, 22}}}, {0, 1, 0}, 20},
      {{75, 63}, {{{27}, {29}, {35}}}, {1, 0.5f, 0}, 16},
      {{57}, {{{79, 25}, {78, 79}, {52}}}, {0, 0, 1}, 17},
      {{75, 79, 25}, {{{23}, {78, 9}, {32}}}, {0, 0, 1}, 18},
      {{46}, {{{18}, {13}, {12}}}, {1, 0, 0}, 15},
      {{16}, {{{8}, {8}, {6}}}, {-3, 1, 0.5f}, 15},
  };
  const std::span<const Question> bank = QuestionBank::all();
  // Must stop the test on a mismatch, since bank[i] below is indexed by the cases' count.
  ASSERT_EQ(bank.size(), cases.size());
  ASSERT_EQ(bank.size(), static_cast<std::size_t>(questionCount));

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ScreenCase& expected = cases[i];
    const Question& q = bank[i];
    SCOPED_TRACE("question " + std::to_string(i + 1));

    EXPECT_EQ(q.number, static_cast<int>(i + 1));
    EXPECT_EQ(q.form, i + 1 == 7 ? HeaderForm::Compact : HeaderForm::Ordinary);

    ASSERT_EQ(q.prompt.size(), expected.promptLengths.size());
    for (std::size_t line = 0; line < q.prompt.size(); ++line) {
      EXPECT_EQ(q.prompt[line].size(), expected.promptLengths[line]) << q.prompt[line];
      expectCleanText(q.prompt[line]);
      EXPECT_NE(q.prompt[line].front(), ' ') << q.prompt[line];
    }

    // Each option's first line begins with its letter, so the leads below also check where
    // one option ends and the next begins.
    std::size_t next = 0;
    // next runs on across the three options. Question 3 has 2, 1 and 3 lines, so its options start
    // at 0, 2 and 3 and next ends at 6.
    for (std::size_t option = 0; option < 3; ++option) {
      const std::vector<std::size_t>& lengths = expected.optionLengths[option];
      ASSERT_LE(next + lengths.size(), q.options.size()) << "option " << option;
      const std::string first = std::string(1, static_cast<char>('a' + option)) + ". ";
      for (std::size_t line = 0; line < lengths.size(); ++line, ++next) {
        const std::string_view text = q.options[next];
        EXPECT_EQ(text.size(), lengths[line]) << text;
        expectCleanText(text);
        if (option == 0 && !expected.leadsOfA.empty()) {
          ASSERT_EQ(expected.leadsOfA.size(), lengths.size());
          expectLead(text, expected.leadsOfA[line]);
        } else {
          expectLead(text, line == 0 ? std::string_view(first) : std::string_view("   "));
        }
      }
    }
    // Catches surplus lines after option c, which the loop never visits.
    EXPECT_EQ(next, q.options.size());

    // Exact comparison works because 0.5 and whole numbers this small have exact float values.
    EXPECT_EQ(q.weights, expected.weights);
    EXPECT_EQ(chooseRowOf(q), expected.chooseRow);
  }
}

TEST(QuestionBank, AgeQuestionReadsExactly) {
  const Question& age = QuestionBank::all()[12];
  ASSERT_EQ(age.prompt.size(), 1u);
  ASSERT_EQ(age.options.size(), 3u);
  EXPECT_EQ(age.prompt[0], "What's your age?");
  EXPECT_EQ(age.options[0], "a. 10-16");
  EXPECT_EQ(age.options[1], "b. 17-45");
  EXPECT_EQ(age.options[2], "c. 45+");
}

TEST(QuestionBank, LooksUpEachQuestionByNumber) {
  const std::span<const Question> bank = QuestionBank::all();
  for (int number = 1; number <= questionCount; ++number) {
    const Question& q = QuestionBank::question(number);
    // Compares addresses, so a lookup that returned an equal copy would fail.
    EXPECT_EQ(&q, &bank[static_cast<std::size_t>(number - 1)]) << number;
    EXPECT_EQ(q.number, number);
  }
}

}  // namespace
}  // namespace veldran::quiz
