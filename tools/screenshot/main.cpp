// veldran-screenshot DIRECTORY: writes question-1.svg, question-7.svg, score-page.svg and
// farewell.svg, the screens of a scripted run of the quiz, into DIRECTORY.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "QuizScreenshots.h"
#include "SvgScreen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: veldran-screenshot DIRECTORY\n";
    return 2;
  }
  try {
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);
    for (const auto& [name, screen] : veldran::screenshot::playQuizForScreenshots()) {
      const std::filesystem::path file = directory / (name + ".svg");
      std::ofstream out(file, std::ios::binary);
      out << veldran::screenshot::renderSvg(screen);
      out.close();
      if (!out) throw std::runtime_error("cannot write " + file.string());
    }
  } catch (const std::exception& failure) {
    std::cerr << "veldran-screenshot: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
