#include "QuizScreenshots.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "support/QuizPlay.h"

namespace veldran::screenshot {
namespace {

// The answers that score 13 points, the most there are, and the key for the score page.
constexpr std::string_view answers = "cbcabcabaccab";
constexpr char scorePageKey = ' ';

}  // namespace

std::vector<NamedScreen> playQuizForScreenshots() {
  const testing::QuizPlay played = testing::playQuiz(std::string(answers) + scorePageKey);
  const std::vector<testing::WaitingScreen>& waits = played.waits;
  // Questions 1 to 13 and the score page, each waited on once, then the ending.
  if (waits.size() != answers.size() + 1 || !played.ending || waits[0].question != 1 ||
      waits[6].question != 7 || waits.back().question != 0) {
    throw std::runtime_error("the quiz ended before all its screens were seen");
  }
  return {{"question-1", waits[0].screen},
          {"question-7", waits[6].screen},
          {"score-page", waits.back().screen},
          {"farewell", *played.ending}};
}

}  // namespace veldran::screenshot
