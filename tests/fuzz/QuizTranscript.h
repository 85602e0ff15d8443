#pragma once
// What the quiz writes to a standard output that is not the console, worked out on its own
// from the question table and the quiz's fixed texts, for any standard input.
//
// The rules: the answers are the bytes a, A, b, B, c and C in the order they come; every other
// byte is passed over. Each question screen is written once it is due, line by line, each line
// ending in CR LF. After the thirteenth answer the score page follows; the farewell follows
// only when one more byte (any byte) arrives after it. When the bytes run out the program ends
// where it stands.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "quiz/QuestionBank.h"

namespace veldran::reference {

using quiz::Choice;
using quiz::HeaderForm;
using quiz::Question;
using quiz::QuestionBank;

using veldran::quiz::Choice;
using veldran::quiz::HeaderForm;
using veldran::quiz::Question;
using veldran::quiz::QuestionBank;

// The quiz's fixed texts as the user reads them.
constexpr std::string_view title =
    "The Quorblaxitude test !!!                                                      ";
constexpr std::string_view scoreTitle =
    "The Quorblaxitude test !!!                                    Score page !!!!!!!";
constexpr std::string_view introduction[] = {
    "This test determents whether you are a real 'guy' or not.",
    "In order to determine if you're a real guy the following questions should",
    "be answered.",
};
constexpr std::string_view choose = "Choose a, b or c:";
constexpr std::string_view scoreLabel = "Your score:";
constexpr std::string_view realGuy = "You are a real guy and your guy-percentage is:";
constexpr std::string_view notARealGuy =
    "You are not a real guy, which probably is better than realy being one.";
constexpr std::string_view signOff = "        Well . . . . . . .......... doegie !!!!!";
constexpr std::string_view thanks = "Thanx for using this software!";

// Redirected output as the console writes it: a piece that does not fit on what is left of
// an 80-column line, and is not at its start, goes onto a new line first.
class Transcript {
 public:
  void text(std::string_view piece) {
    if (column_ != 1 && !piece.empty() && column_ + piece.size() > 81) lineEnd();
    bytes_.append(piece);
    column_ += piece.size();
  }
  void line(std::string_view piece) {
    text(piece);
    lineEnd();
  }
  void lineEnd() {
    bytes_.append("\r\n");
    column_ = 1;
  }
  [[nodiscard]] const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t column_ = 1;
};

// The numbers this quiz can show are multiples of an eighth with few digits: a sign slot
// (space or minus), the whole part without a 0 before the point, the fraction's digits, and
// the space that follows every number.
inline std::string numberText(float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude * 8 != std::floor(magnitude * 8) || magnitude >= 1e6) {
    std::fprintf(stderr, "the reference cannot write %g\n", static_cast<double>(value));
    std::abort();
  }
  std::string text = value < 0 ? "-" : " ";
  const auto whole = static_cast<long>(std::floor(magnitude));
  double fraction = magnitude - static_cast<double>(whole);
  if (whole != 0) text += std::to_string(whole);
  if (fraction != 0) {
    text += '.';
    while (fraction != 0) {
      fraction *= 10;
      const int digit = static_cast<int>(std::floor(fraction));
      text += static_cast<char>('0' + digit);
      fraction -= digit;
    }
  }
  if (whole == 0 && text.size() == 1) text += '0';
  return text + " ";
}

inline void header(Transcript& out) {
  out.line(title);
  out.line("");
  out.line(introduction[0]);
  out.line("");
  out.line(introduction[1]);
  out.line(introduction[2]);
}

inline void questionScreen(Transcript& out, const Question& question) {
  // The compact form has the title bar alone, without the introduction.
  if (question.form == HeaderForm::Ordinary) {
    header(out);
  } else {
    out.line(title);
  }
  out.line("");
  out.line("Question " + std::to_string(question.number) + ":");
  for (const std::string_view line : question.prompt) out.line(line);
  out.line("");
  for (const std::string_view line : question.options) out.line(line);
  out.line("");
  out.line(choose);
}

inline std::optional<Choice> answerOf(std::uint8_t byte) {
  switch (byte) {
    case 'a':
    case 'A':
      return Choice::A;
    case 'b':
    case 'B':
      return Choice::B;
    case 'c':
    case 'C':
      return Choice::C;
    default:
      return std::nullopt;
  }
}

// The whole of what the quiz writes to a standard output that is not the console, when its
// standard input holds these bytes.
inline std::string expectedTranscript(std::string_view input) {
  Transcript out;
  std::size_t next = 0;
  float score = 0;
  for (const Question& question : QuestionBank::all()) {
    questionScreen(out, question);
    std::optional<Choice> choice;
    while (!choice && next < input.size()) {
      choice = answerOf(static_cast<std::uint8_t>(input[next++]));
    }
    if (!choice) return out.bytes();  // the input ran out during this question
    score += question.weight(*choice);
  }

  out.line(scoreTitle);
  out.text(scoreLabel);
  out.line(numberText(score));
  out.line("");
  out.line("");
  out.line("");
  if (score >= 10) {
    out.text(realGuy);
    out.line(numberText((score - 9) / 4 * 100));
  } else {
    out.line(notARealGuy);
  }
  out.line("");
  out.line("");
  out.line("");
  out.line(signOff);
  if (next >= input.size()) return out.bytes();  // nothing came to end the score page

  out.line(title);
  out.line("");
  out.line("");
  out.line("");
  out.line(thanks);
  return out.bytes();
}

}  // namespace veldran::reference
