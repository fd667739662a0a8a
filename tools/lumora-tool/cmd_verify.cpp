// lumora-tool verify: check (and with --heal repair) a player's installation.
#include <cstdio>
#include <map>
#include <string>

#include "commands.h"
#include "file_io.h"
#include "text.h"
#include "tool_args.h"
#include "verify_check.h"

namespace lumora::tool {

int RunVerify(const Args& args) {
  std::wstring root;
  std::string manifest, oldver;
  bool heal = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if ((arg == "--root" || arg == "--manifest" || arg == "--oldver") && i + 1 < args.size()) {
      const std::string& value = args[++i];
      if (arg == "--root") root = WideArg(value);
      if (arg == "--manifest") manifest = value;
      if (arg == "--oldver") oldver = value;
    } else if (arg == "--heal") {
      heal = true;
    } else {
      return UsageError("verify", "unknown option or missing value: " + arg);
    }
  }
  if (root.empty() || manifest.empty())
    return UsageError("verify", "--root and --manifest are needed");
  if (root.back() != L'/' && root.back() != L'\\') root += L'/';
  if (!DirectoryExists(root)) return Fail("verify: " + ToUtf8(root) + ": no such folder");
  const std::wstring oldver_path = oldver.empty() ? root + L"oldver.t" : WideArg(oldver);

  std::string newver_text, oldver_text;
  if (!ReadFileBytes(WideArg(manifest), newver_text)) {
    return Fail("verify: " + manifest + ": cannot read the version manifest");
  }
  const bool has_oldver = ReadFileBytes(oldver_path, oldver_text);

  const VerifyReport report = VerifyInstallation(root, newver_text, oldver_text);
  std::string out;
  std::map<std::string, size_t> totals;
  for (const VerifyProblem& problem : report.problems) {
    const char* kind = VerifyProblemText(problem.kind);
    ++totals[kind];
    out += std::string(kind) + "  " + ToUtf8(problem.path) + "  (" + problem.detail + ")\n";
  }
  for (const std::string& warning : report.warnings) out += "warning: " + warning + "\n";
  if (!has_oldver) out += "warning: " + ToUtf8(oldver_path) + ": no installed table\n";
  out += "\nchecked " + std::to_string(report.checked) +
         " entries: " + std::to_string(report.good) + " good, " +
         std::to_string(report.not_fetched) + " not fetched yet (idle-time files, normal), " +
         std::to_string(report.problems.size()) + " problem(s)\n";
  for (const auto& [kind, count] : totals) out += "  " + kind + ": " + std::to_string(count) + "\n";

  if (heal && !report.problems.empty()) {
    const HealResult healed = HealInstallation(root, oldver_path, oldver_text, report);
    if (has_oldver && !healed.table_written) {
      PrintText(out);
      return Fail("verify: " + ToUtf8(oldver_path) + ": cannot rewrite the installed table");
    }
    out += "healed: " + std::to_string(healed.removed) + " file(s) removed" +
           (has_oldver ? ", " + ToUtf8(oldver_path) + " rewritten" : std::string()) +
           "; the launcher fetches the rest on its next start\n";
  }
  PrintText(out);
  return report.problems.empty() ? 0 : 1;
}

}  // namespace lumora::tool
