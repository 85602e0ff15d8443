#pragma once
// The score as the quiz shows it on its score page, for tests that check the score a run
// reached without looking inside the quiz.

#include <optional>
#include <string>

#include "console/Devices.h"
#include "console/NumberText.h"
#include "console/TextScreen.h"

namespace veldran::testing {

// The score page's second row for this score: "Your score: 13 " and the rest of the row blank.
inline std::string scoreRow(float score) {
  std::string row = "Your score:" + std::string(console::formatNumber(score).piece());
  row.resize(console::screenColumns, ' ');
  return row;
}

// The score row of the screen when it is the score page.
inline std::optional<std::string> scoreRowShown(const console::TextScreen& screen) {
  std::string title;
  std::string row;
  for (int column = 1; column <= console::screenColumns; ++column) {
    title.push_back(static_cast<char>(screen.cell(1, column).character));
    row.push_back(static_cast<char>(screen.cell(2, column).character));
  }
  if (!title.ends_with("Score page !!!!!!!")) return std::nullopt;
  return row;
}

// Stands between the console and the display it shows on, and notes the score row each time
// the score page is shown.
class ScoreWatch final : public console::Display {
 public:
  explicit ScoreWatch(console::Display& display) : display_(display) {}
  // Empty until the score page was shown.
  std::string scoreRowShown;

  void takeOver() override { display_.takeOver(); }
  void present(const console::TextScreen& screen) override {
    if (const auto row = testing::scoreRowShown(screen)) scoreRowShown = *row;
    display_.present(screen);
  }
  void giveBack(const console::TextScreen& screen) override { display_.giveBack(screen); }
  [[nodiscard]] bool addressesCursor() const override { return display_.addressesCursor(); }

 private:
  console::Display& display_;
};

}  // namespace veldran::testing
