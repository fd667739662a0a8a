// Subcommands of lumora-tool. Each takes the arguments after its name and
// returns the process exit status (0 on success); errors are one line on
// stderr, starting with "lumora-tool: ".
#pragma once

#include <string>
#include <vector>

namespace lumora::tool {

using Args = std::vector<std::string>;

int RunParams(const Args& args);
int RunLzari(const Args& args);
int RunTea(const Args& args);
int RunUnpack(const Args& args);
int RunManifest(const Args& args);
int RunDownload(const Args& args);
int RunSkin(const Args& args);
int RunUiPack(const Args& args);
int RunConfig(const Args& args);
int RunVerify(const Args& args);
int RunPublish(const Args& args);  // not in Windows builds

// Prints "lumora-tool: <message>" to stderr and returns 1.
int Fail(const std::string& message);

// Wrong usage: "lumora-tool: COMMAND: <message>" and the command's usage on
// stderr; returns 2.
int UsageError(const std::string& command, const std::string& message);

}  // namespace lumora::tool
