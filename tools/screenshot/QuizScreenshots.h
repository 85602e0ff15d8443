#pragma once
// A scripted run of the quiz on the headless console, which keeps the screens the README
// shows: each as it stands when the quiz waits for its key.

#include <string>
#include <vector>

#include "console/TextScreen.h"

namespace veldran::screenshot {

struct NamedScreen {
  std::string name;  // the image's file name without ".svg"
  console::TextScreen screen;
};

// Plays the whole quiz with the answers that give 13 points: question 1, question 7 and the
// score page as they wait for a key, then the farewell as the program leaves it. Throws
// std::runtime_error when the run does not go as planned.
std::vector<NamedScreen> playQuizForScreenshots();

}  // namespace veldran::screenshot
