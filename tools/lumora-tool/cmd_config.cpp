// lumora-tool config check FILE: config.ini as the launcher reads it.
#include <cstdio>
#include <string>

#include "commands.h"
#include "config_check.h"
#include "file_io.h"
#include "tool_args.h"

namespace lumora::tool {

int RunConfig(const Args& args) {
  // Exactly two words are accepted: "check" and one file.
  if (args.size() != 2 || args[0] != "check") {
    // A missing or wrong first word is reported as a bad form; a correct "check" with the wrong
    // count means extra or missing files.
    return UsageError("config", args.empty() || args[0] != "check" ? "expected 'check FILE'"
                                                                   : "one config.ini only");
  }
  const std::wstring path = WideArg(args[1]);
  std::string config;
  if (!ReadFileBytes(path, config)) return Fail("config: " + args[1] + ": cannot read the file");
  // The launcher lets qdconfig.ini beside config.ini override it.
  const size_t slash = path.find_last_of(L"/\\");
  // dir keeps the trailing separator so the override name can be appended directly. A bare file
  // name gives an empty dir, so qdconfig.ini is then looked for relative to the current folder.
  const std::wstring dir = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
  std::string overrides;
  // A missing qdconfig.ini just leaves overrides empty and has_overrides false; it is not an
  // error.
  const bool has_overrides = ReadFileBytes(dir + L"qdconfig.ini", overrides);

  const ConfigReport report = CheckConfig(config, overrides);
  std::string out = "config.ini: " + args[1] + "\n";
  if (has_overrides) out += "qdconfig.ini beside it overrides it\n";
  out += "\n";
  size_t width = 0;
  // Names are padded to the longest one so the " = " columns line up.
  for (const ConfigLine& line : report.lines) width = std::max(width, line.name.size());
  for (const ConfigLine& line : report.lines) {
    std::string text = line.name + std::string(width - line.name.size(), ' ') + " = " + line.value;
    // line.key is dereferenced without a check, so CheckConfig must give every reported line a
    // key.
    text += "  [" + line.source + "]  " + line.key->meaning + "\n";
    out += text;
  }
  out += "\n";
  for (const std::string& warning : report.warnings) out += "warning: " + warning + "\n";
  out += std::to_string(report.warnings.size()) + " warning(s)\n";
  PrintText(out);
  // The exit status is 1 when there is at least one warning, and 0 otherwise.
  return report.warnings.empty() ? 0 : 1;
}

}  // namespace lumora::tool
