#include "PrivateCups.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace veldran::testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Where Debian keeps the scheduler's helper programs and filters; the private server borrows
// them and brings only its own backends.
const fs::path systemServerBin = "/usr/lib/cups";

// Every job a capture queue gets is kept whole under its id, renamed into place only once it
// is complete.
constexpr const char* captureBackend = R"(#!/bin/sh
[ $# -eq 0 ] && exit 0
folder="${DEVICE_URI#capture:}"
if [ $# -ge 6 ]; then cat -- "$6"; else cat; fi > "$folder/$1.part" || exit 1
mv -- "$folder/$1.part" "$folder/$1"
)";

// Takes the job and fails it the way a printer in trouble does: a STATE: line adds the reason
// to printer-state-reasons, the exit status says what the scheduler does with the job (1 keeps
// it for a retry, 4 stops the queue), and "wait" keeps the job printing, as a backend does
// while it waits for its printer to come back.
constexpr const char* troubleBackend = R"(#!/bin/sh
[ $# -eq 0 ] && exit 0
rest="${DEVICE_URI#trouble:/}"
reason="${rest%/*}"
status="${rest##*/}"
if [ $# -ge 6 ]; then cat -- "$6"; else cat; fi > /dev/null
[ "$reason" = "-" ] || echo "STATE: +$reason" >&2
echo "ERROR: the test printer reports $reason" >&2
[ "$status" = wait ] && exec sleep 600
exit "$status"
)";

void writeFile(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, mode);
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The printing system's administration tools live in sbin, which not every user's PATH has.
std::string toolPath(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    const std::string path = folder + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return name;
}

bool canConnect(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments, const fs::path& log) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivateCups& PrivateCups::shared() {
  static PrivateCups server;
  return server;
}

PrivateCups::PrivateCups() {
  std::string pattern = (fs::temp_directory_path() / "veldran-cups-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "no temporary folder: " << std::strerror(errno);
    return;
  }
  folder_ = pattern;
  for (const char* sub : {"conf", "conf/ssl", "spool", "spool/tmp", "cache", "state", "log",
                          "bin/backend", "home", "jobs"}) {
    fs::create_directories(folder_ / sub);
  }
  for (const char* sub : {"daemon", "filter"}) {
    fs::create_directory_symlink(systemServerBin / sub, folder_ / "bin" / sub);
  }
  // Run by the scheduler as the owner of the file when they are not readable by others: as
  // root under CI, as the user who runs the tests otherwise, and so allowed into the folder.
  writeFile(folder_ / "bin/backend/capture", captureBackend, fs::perms::owner_all);
  writeFile(folder_ / "bin/backend/trouble", troubleBackend, fs::perms::owner_all);
  writeConfiguration();

  setenv("CUPS_SERVER", socketPath().c_str(), 1);
  setenv("HOME", (folder_ / "home").c_str(), 1);
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  cupsSetServer(nullptr);  // this thread's client forgets any server it looked up before

  const std::string cupsd = toolPath("cupsd");
  const std::string config = (folder_ / "conf/cupsd.conf").string();
  const std::string files = (folder_ / "conf/cups-files.conf").string();
  const std::string output = (folder_ / "log/cupsd.out").string();
  char* const argv[] = {const_cast<char*>(cupsd.c_str()),
                        const_cast<char*>("-f"),
                        const_cast<char*>("-c"),
                        const_cast<char*>(config.c_str()),
                        const_cast<char*>("-s"),
                        const_cast<char*>(files.c_str()),
                        nullptr};
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server goes with the test program, even when that one dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int log = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    execve(argv[0], argv, environ);
    _exit(127);
  }
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start cupsd: " << std::strerror(errno);
    return;
  }
  waitUntilListening();
  // The client's own configuration (client.conf, the machine's lpoptions) is looked for in an
  // empty folder from now on, so that the machine's settings take no part; the server, started
  // above, keeps its own.
  fs::create_directories(folder_ / "client");
  setenv("CUPS_SERVERROOT", (folder_ / "client").c_str(), 1);
}

PrivateCups::~PrivateCups() {
  stop();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

void PrivateCups::writeConfiguration() const {
  const std::string root = folder_.string();
  // One Unix socket and nothing on the network. Everybody may do everything, except on the
  // queues that use the policy "password", which asks for a password before taking a job.
  writeFile(folder_ / "conf/cupsd.conf",
            "Listen " + socketPath() + "\n" +
                "LogLevel debug\n"
                "Browsing No\n"
                "WebInterface No\n"
                "DefaultAuthType Basic\n"
                "<Location />\n"
                "  Order allow,deny\n"
                "  Allow all\n"
                "</Location>\n"
                "<Policy default>\n"
                "  <Limit All>\n"
                "    Order deny,allow\n"
                "  </Limit>\n"
                "</Policy>\n"
                "<Policy password>\n"
                "  <Limit Create-Job Print-Job Print-URI Validate-Job Send-Document Send-URI>\n"
                "    AuthType Basic\n"
                "    Require user veldran-nobody\n"
                "    Order deny,allow\n"
                "  </Limit>\n"
                "  <Limit All>\n"
                "    Order deny,allow\n"
                "  </Limit>\n"
                "</Policy>\n",
            fs::perms::owner_read | fs::perms::owner_write);
  // Every file of the server in the folder. PeerCred Off: the socket's peer credentials would
  // otherwise log the test's own user in without a password. Printcap and ServerKeychain point
  // into the folder so that nothing of the machine's own printing system is touched.
  writeFile(folder_ / "conf/cups-files.conf",
            "ServerRoot " + root + "/conf\n" + "ServerBin " + root + "/bin\n" + "RequestRoot " +
                root + "/spool\n" + "TempDir " + root + "/spool/tmp\n" + "CacheDir " + root +
                "/cache\n" + "StateDir " + root + "/state\n" + "ErrorLog " + root +
                "/log/error_log\n" + "AccessLog " + root + "/log/access_log\n" + "PageLog " + root +
                "/log/page_log\n" + "Printcap " + root + "/state/printcap\n" + "ServerKeychain " +
                root + "/conf/ssl\n" +
                "PeerCred Off\n"
                "Sandboxing Relaxed\n",
            fs::perms::owner_read | fs::perms::owner_write);
}

void PrivateCups::waitUntilListening() const {
  // Generous, against a hang only: the server is usually up in well under a second.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!canConnect(socketPath())) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ADD_FAILURE() << "cupsd ended at start-up:\n"
                    << readFile(folder_ / "log/cupsd.out") << readFile(folder_ / "log/error_log");
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "cupsd does not listen on " << socketPath();
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

void PrivateCups::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  pid_ = -1;
}

void PrivateCups::runTool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = arguments;
  command.front() = toolPath(command.front());
  const fs::path log = folder_ / "log/tools.out";
  const int status = runProgram(command, log);
  if (status != 0) {
    std::string line;
    for (const std::string& argument : arguments) line += argument + " ";
    ADD_FAILURE() << line << "ended with " << status << ":\n" << readFile(log);
  }
}

void PrivateCups::addQueue(const std::string& name, const std::string& deviceUri,
                           const std::vector<std::string>& extra) {
  std::vector<std::string> command = {"lpadmin", "-p", name, "-v", deviceUri, "-E"};
  command.insert(command.end(), extra.begin(), extra.end());
  runTool(command);
}

fs::path PrivateCups::jobFolder(const std::string& name) const {
  return folder_ / "jobs" / name;
}

void PrivateCups::addCaptureQueue(const std::string& name, const std::vector<std::string>& extra) {
  fs::create_directories(jobFolder(name));
  addQueue(name, "capture:" + jobFolder(name).string(), extra);
}

std::vector<std::string> PrivateCups::capturedJobs(const std::string& name) const {
  std::vector<std::pair<int, fs::path>> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(jobFolder(name))) {
    const std::string file = entry.path().filename().string();
    if (file.find('.') != std::string::npos) continue;  // still being written
    files.emplace_back(std::atoi(file.c_str()), entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> jobs;
  for (const auto& [id, path] : files) jobs.push_back(readFile(path));
  return jobs;
}

void PrivateCups::releaseHeldJobs(const std::string& name) const {
  std::array<char, HTTP_MAX_URI> uri{};
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr,
                   "localhost", 0, "/printers/%s", name.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.data());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-id");
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  ASSERT_NE(response, nullptr) << cupsLastErrorString();
  std::vector<int> held;
  for (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); id != nullptr;
       id = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER)) {
    held.push_back(ippGetInteger(id, 0));
  }
  ippDelete(response);
  EXPECT_FALSE(held.empty()) << "no job is waiting on " << name;
  for (const int id : held) {
    ipp_t* release = ippNewRequest(IPP_OP_RELEASE_JOB);
    ippAddString(release, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.data());
    ippAddInteger(release, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(release, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, release, "/jobs/"));
    EXPECT_LE(cupsLastError(), IPP_STATUS_OK_CONFLICTING) << cupsLastErrorString();
  }
}

std::vector<std::string> PrivateCups::awaitJobs(const std::string& name, std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::vector<std::string> jobs = capturedJobs(name);
  while (jobs.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    jobs = capturedJobs(name);
  }
  return jobs;
}

void PrivateCups::stopServer() const {
  EXPECT_EQ(kill(pid_, SIGSTOP), 0);
}

void PrivateCups::continueServer() const {
  EXPECT_EQ(kill(pid_, SIGCONT), 0);
}

}  // namespace veldran::testing
