#include "vistrel/platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace vistrel::platform {

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const auto colon = dirs.find(':', at);
    const std::string dir =
        dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return false;
}

namespace {

// Starts argv[0] (found on PATH) with the file actions, which it destroys; in a process group of
// its own when `ownGroup` (so that it and everything it starts can be stopped together). The
// process id, or none when it could not start.
std::optional<pid_t> spawn(const std::vector<std::string>& argv,
                           posix_spawn_file_actions_t& actions, bool ownGroup = false) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  return pid;
}

std::optional<std::string> run(const std::vector<std::string>& argv, const std::string& input,
                               bool capture) {
  if (argv.empty()) return std::nullopt;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  const auto pid = spawn(argv, actions);
  ::close(in[0]);
  ::close(out[1]);
  if (!pid) {
    ::close(in[1]);
    ::close(out[0]);
    return std::nullopt;
  }
  std::size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(*pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace

std::optional<std::string> runProgram(const std::vector<std::string>& argv,
                                      const std::string& input) {
  return run(argv, input, true);
}

bool runProgramQuietly(const std::vector<std::string>& argv, const std::string& input) {
  return run(argv, input, false).has_value();
}

std::optional<int> startProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto pid = spawn(argv, actions, true);
  if (!pid) return std::nullopt;
  return static_cast<int>(*pid);
}

std::optional<int> startProgramWithOutput(const std::vector<std::string>& argv,
                                          const std::string& outputFile,
                                          const std::string& errorFile) {
  if (argv.empty()) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const auto pid = spawn(argv, actions);
  if (!pid) return std::nullopt;
  return static_cast<int>(*pid);
}

std::optional<int> programEnded(int processId, bool wait) {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(processId, &status, wait ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return std::nullopt;
  if (got < 0) return 127;  // not a child of ours (any more)
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

std::string ownExecutable() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("/proc/self/exe") : path.string();
}

void stopProgram(int processId) {
  if (processId <= 0) return;
  // The whole group: a driver's browsers go with it, also when the driver leaves them behind.
  ::kill(-processId, SIGTERM);
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = ::waitpid(processId, nullptr, WNOHANG) == processId;
    if (!ended) ::usleep(20000);
  }
  if (!ended) {
    ::kill(-processId, SIGKILL);
    ::waitpid(processId, nullptr, 0);
  }
  // What the group started and left running ends too.
  for (int i = 0; i < 50 && ::kill(-processId, 0) == 0; ++i) {
    ::kill(-processId, i < 25 ? SIGTERM : SIGKILL);
    ::usleep(20000);
  }
}

}  // namespace vistrel::platform
