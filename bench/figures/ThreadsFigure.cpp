// Figure 8: the process's threads while it waits at question 1 in the pseudo-terminal, and in
// the middle of a scripted run whose answers come through a pipe, caught while it waits for
// the next one; against the floor program, which has one thread. The console has no thread
// of its own beside the one that runs the quiz.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "figures/Figures.h"

namespace veldran::bench {
namespace {

using namespace std::chrono_literals;

long statusField(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Sleeping in a read of its input pipe, as its wait channel or its state says.
bool waitsForInput(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string channel;
  std::getline(wchan, channel);
  return channel.ends_with("pipe_read") || channel.find("poll") != std::string::npos;
}

long threadsAtQuestionOne(const Setup& setup, const Command& command, bool answersQueries) {
  pty::Session session(launchOf(command, answersQueries));
  const ScreenStream& stream = *setup.quizStreams[mode256Index(setup)];
  Clock::time_point lastByte;
  long threads = -1;
  // The quiz sends its questions before the first screen; the floor sends the screen alone.
  const std::size_t first = answersQueries ? stream.firstScreenBytes() : stream.screens[0].size();
  if (session.readExactly(first, lastByte)) {
    threads = statusField(session.pid(), "Threads:");
  }
  session.type(allKeys());
  finish(session);
  return threads;
}

// Half the answers go in, then the count is taken while the quiz waits for the rest.
long threadsDuringScriptedRun(const Setup& setup) {
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) return -1;
  const std::string output = setup.directory + "/threads-output";
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(input[0], STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    execl(setup.options.program.c_str(), setup.options.program.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  const std::string keys = allKeys();
  const std::string_view firstHalf = std::string_view(keys).substr(0, keys.size() / 2);
  [[maybe_unused]] ssize_t written = write(input[1], firstHalf.data(), firstHalf.size());
  long threads = -1;
  for (int tries = 0; tries < 2000; ++tries) {
    std::this_thread::sleep_for(1ms);
    if (waitsForInput(pid)) {
      threads = statusField(pid, "Threads:");
      break;
    }
  }
  const std::string_view rest = std::string_view(keys).substr(firstHalf.size());
  written = write(input[1], rest.data(), rest.size());
  close(input[1]);
  waitpid(pid, nullptr, 0);
  return threads;
}

}  // namespace

void threadsFigure(Setup& setup) {
  printFigure(8, "Threads of the process, against the floor program's one");
  const long quiz = threadsAtQuestionOne(setup, quizCommand(setup, mode256(setup)), true);
  const long floor = threadsAtQuestionOne(setup, floorCommand(setup), false);
  printRatio("waiting at question 1 in the pty", static_cast<double>(quiz),
             static_cast<double>(floor), "", "goal: the console's thread plus at most one");
  printRatio("scripted run through a pipe, waiting for an answer",
             static_cast<double>(threadsDuringScriptedRun(setup)), static_cast<double>(floor), "",
             "goal: the console's thread plus at most one");
}

}  // namespace veldran::bench
