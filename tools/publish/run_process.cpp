/*
 * Starts an outside program and waits for it. FindProgram resolves argv[0] the way a shell
 * searches PATH. RunProcess builds the child's argument and environment arrays, sends the child's
 * stdin from /dev/null and its stdout and stderr to an appended log file, then forks, execs and
 * waits. The child's environment is ours, with the caller's entries overriding variables of the
 * same name.
 */
#include "run_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace lumora::publish {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Drops each inherited NAME=value whose name some extra entry also sets, then appends the extras
// in order; e.g. inherited LANG=C with extra LANG=en_US.UTF-8 leaves only the latter.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& item : extra)
      replaced = replaced || item.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) merged.push_back(text);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= bound lets a trailing ':' give one last empty entry, which, like any empty entry, means
  // the current folder: "/bin:" tries /bin/name, then ./name.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

int RunProcess(const ProcessCommand& command, std::string* error) {
  const std::string program = FindProgram(command.argv.empty() ? std::string() : command.argv[0]);
  if (program.empty()) {
    *error = "program not found: " + (command.argv.empty() ? std::string() : command.argv[0]);
    return -1;
  }
  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (const auto& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> env = MergedEnvironment(command.env);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  // Append mode keeps the output of earlier runs; close-on-exec keeps this descriptor out of the
  // exec'd program, while the copies dup2 makes on 1 and 2 lose that flag and stay open.
  const int output =
      open(command.outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (output < 0) {
    *error = "cannot create " + command.outputPath + ": " + std::strerror(errno);
    return -1;
  }
  const pid_t child = fork();
  if (child < 0) {
    *error = std::string("fork failed: ") + std::strerror(errno);
    close(output);
    return -1;
  }
  if (child == 0) {
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0 ||
        (!command.workDir.empty() && chdir(command.workDir.c_str()) != 0)) {
      // A setup failure in the child, like a failed execve below, reaches the parent as exit
      // status 127.
      _exit(127);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(output);
  int status = 0;
  // Retried when a signal interrupts the wait, so an interruption does not abandon the child.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = std::string("waitpid failed: ") + std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  *error = program + " ended by signal " + std::to_string(WTERMSIG(status));
  return -1;
}

}  // namespace lumora::publish
