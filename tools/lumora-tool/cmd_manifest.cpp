// lumora-tool manifest diff: what an update would fetch, and why.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>

#include "commands.h"
#include "file_io.h"
#include "manifest.h"
#include "resource_names.h"
#include "text.h"
#include "tool_args.h"

namespace lumora::tool {
namespace {

// Sizes are never negative here (the reader refuses such records); a sum
// past the int64 range stays at its maximum instead of wrapping negative.
struct Totals {
  int64_t files = 0;
  int64_t bytes = 0;
  // Each call counts one file. The byte sum saturates: with bytes at max-5, adding 10 leaves bytes
  // at max.
  void Add(int64_t size) {
    ++files;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    bytes = size > kMax - bytes ? kMax : bytes + size;
  }
};

std::string Line(const Totals& totals) {
  return std::to_string(totals.files) + " files, " + std::to_string(totals.bytes) + " bytes";
}

// Takes "--root DIR" and exactly two file names, NEWVER then OLDVER. A trailing "--root" with no
// value falls through to the unknown-option error.
int RunDiff(const Args& args) {
  std::wstring root;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--root" && i + 1 < args.size()) {
      root = WideArg(args[++i]);
    } else if (!args[i].empty() && args[i][0] == '-') {
      return UsageError("manifest", "unknown option " + args[i]);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return UsageError("manifest", "NEWVER and OLDVER are needed");
  const std::wstring newPath = WideArg(files[0]);
  const std::wstring oldPath = WideArg(files[1]);
  // oldver.t lives in the resource root: that is where needfirst files are.
  if (root.empty()) root = DirectoryPart(oldPath);
  // A trailing separator is added so installed file names can be appended directly.
  if (!root.empty() && root.back() != L'/' && root.back() != L'\\') root += L'/';

  std::string newText, oldText;
  if (!ReadFileBytes(newPath, newText)) return Fail("manifest: cannot read " + files[0]);
  if (!ReadFileBytes(oldPath, oldText)) {
    // An unreadable installed table counts as empty, as in the launcher.
    oldText.clear();
  }
  std::vector<std::pair<std::string, RejectedRecord>> rejected;  // file name, record
  // Records the readers refuse are gathered with the name of the file they came from. They are
  // printed as warnings and do not change the exit status.
  const auto catalogue = ParseVersionManifest(
      newText, [&](const RejectedRecord& record) { rejected.emplace_back(files[0], record); });
  std::unordered_map<std::wstring, std::wstring> installed;
  const auto entries = ParseInstalled(
      oldText, [&](const RejectedRecord& record) { rejected.emplace_back(files[1], record); });
  // emplace keeps the first entry for a path if the installed table lists it twice.
  for (const auto& entry : entries) installed.emplace(entry->localPath, entry->md5.Text());

  std::unordered_map<std::wstring, bool> seen;
  std::map<std::wstring, std::string> lines;  // sorted output
  std::map<std::string, Totals> byReason;
  Totals first, idle, upToDate;
  for (const auto& task : catalogue) {
    if (!seen.emplace(task->localPath, true).second) continue;  // first record wins
    const auto found = installed.find(task->localPath);
    const std::wstring* md5 = found == installed.end() ? nullptr : &found->second;
    // Only needfirst files are checked on disk; other files are treated as present.
    const bool exists =
        !task->needFirst || FileExists(root + InstalledName(task->localPath, task->unzipType));
    const UpdateReason reason = CompareWithInstalled(*task, md5, exists);
    if (reason == UpdateReason::kUpToDate) {
      upToDate.Add(task->fullSize);
      continue;
    }
    (task->needFirst ? first : idle).Add(task->fullSize);
    byReason[UpdateReasonText(reason)].Add(task->fullSize);
    // The map key is the path, so output is sorted by path. "idle " is padded to the width of
    // "first" so the columns align.
    lines[task->localPath] = std::string(task->needFirst ? "first" : "idle ") + "  " +
                             std::to_string(task->fullSize) + "  " + ToUtf8(task->localPath) +
                             "  (" + UpdateReasonText(reason) + ")\n";
  }
  std::string out;
  for (const auto& [path, line] : lines) out += line;
  out += "\nneeded first (before the client starts): " + Line(first) + "\n";
  out += "idle-time downloads: " + Line(idle) + "\n";
  out += "up to date: " + Line(upToDate) + "\n";
  for (const auto& [reason, totals] : byReason) out += "  " + reason + ": " + Line(totals) + "\n";
  for (const auto& [file, record] : rejected) {
    out += "warning: " + file + ": record left out: " + ToUtf8(record.item) + " (" + record.cause +
           ")\n";
  }
  PrintText(out);
  // Always returns 0, even when records were left out.
  return 0;
}

}  // namespace

int RunManifest(const Args& args) {
  if (args.empty() || args[0] != "diff") return UsageError("manifest", "expected 'diff'");
  // Drops "diff" and passes the remaining arguments on.
  return RunDiff(Args(args.begin() + 1, args.end()));
}

}  // namespace lumora::tool
