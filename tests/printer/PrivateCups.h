#pragma once
// A print server of the test's own: cupsd in the foreground with its configuration, spool,
// cache, state and logs in a temporary folder, listening on a Unix socket there, and with two
// backends of its own:
//   capture:/folder          keeps every job as the file /folder/<job id>, byte for byte;
//   trouble:/reason/status   takes the job, sets the printer-state reason named (none for
//                            "-") the way a backend does, and exits with that status, or
//                            for "wait" goes on printing until the server stops.
// The test process talks to it through CUPS_SERVER; HOME points into the folder too, so that
// nobody's own printer settings take part.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace veldran::testing {

class PrivateCups {
 public:
  // Started the first time a test asks for it; stopped when the test program ends.
  static PrivateCups& shared();

  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;
  ~PrivateCups();

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::string socketPath() const { return (folder_ / "cups.sock").string(); }

  // Adds an enabled raw queue; extra are more lpadmin arguments.
  void addQueue(const std::string& name, const std::string& deviceUri,
                const std::vector<std::string>& extra = {});
  // A queue whose jobs are kept in jobFolder(name).
  void addCaptureQueue(const std::string& name, const std::vector<std::string>& extra = {});
  [[nodiscard]] std::filesystem::path jobFolder(const std::string& name) const;
  // The jobs that reached a capture queue, in the order of their ids.
  [[nodiscard]] std::vector<std::string> capturedJobs(const std::string& name) const;
  // The same, once there are at least count of them (or after a generous time, against a hang).
  [[nodiscard]] std::vector<std::string> awaitJobs(const std::string& name,
                                                   std::size_t count) const;

  // Stops the server as SIGSTOP does, and lets it go on again: a server that hangs mid-job.
  void stopServer() const;
  void continueServer() const;

  // Lets the held jobs of a queue be printed (IPP Release-Job on each).
  void releaseHeldJobs(const std::string& name) const;

  // Runs one of the printing system's tools (lpadmin, cupsdisable, ...) against this server;
  // fails the test when it does not succeed.
  void runTool(const std::vector<std::string>& arguments) const;

 private:
  PrivateCups();
  void writeConfiguration() const;
  void waitUntilListening() const;
  void stop();

  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

// Runs a program (no shell) with the process's environment and waits for it; its exit status,
// or -1 when it did not exit normally. Its output goes to log.
int runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& log);

}  // namespace veldran::testing
