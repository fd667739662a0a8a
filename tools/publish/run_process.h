// Running an outside program (7-Zip's 7zz) and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace lumora::publish {

struct ProcessCommand {
  std::vector<std::string> argv;  // argv[0]: a path, or a name looked up in PATH
  std::string workDir;            // the child's current folder
  std::string outputPath;         // stdout and stderr go here (appended)
  std::vector<std::string> env;   // "NAME=value" entries set on top of ours
};

// The child's exit status (0..255); -1 when it could not be started or
// ended by a signal, with the reason in `error`.
int RunProcess(const ProcessCommand& command, std::string* error);

// The program `name` would run as: `name` itself when it holds a "/", else
// the first executable of that name on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace lumora::publish
