/*
 * Checks an installation against a version manifest and its oldver.t record table, then can mend
 * both the disk and the table. VerifyInstallation visits each manifest path once and classes it as
 * missing, unreadable, differing from the manifest md5, differing from oldver.t, or good. It then
 * walks the root for leftover .tmp and .RenameByOccupy. files. HealInstallation takes that report,
 * deletes bad and stray files, and rewrites oldver.t through HealedInstalledTable. The report is
 * the only link between the steps, so heal must get the report made from the same root and oldver
 * text.
 */
#include "verify_check.h"

#include <filesystem>
#include <set>
#include <unordered_map>

#include "file_io.h"
#include "file_md5.h"
#include "lzari.h"
#include "manifest.h"
#include "resource_names.h"
#include "text.h"

namespace lumora::tool {
namespace {

// The decoder's output limit, 2^30 bytes (1 GiB), so a corrupt stream cannot grow the decoded text
// past that.
constexpr uint64_t kMaxDecodedResource = uint64_t{1} << 30;

// A name ending in ".tmp" needs at least one character before it, so a file named just ".tmp" is
// not a stray; ".RenameByOccupy." may appear anywhere in the name.
bool IsStrayName(const std::wstring& name) {
  return (name.size() > 4 && name.compare(name.size() - 4, 4, L".tmp") == 0) ||
         name.find(L".RenameByOccupy.") != std::wstring::npos;
}

// The md5 of what the entry holds: the file itself, or for resources kept
// compressed on disk, what the stream decodes to.
bool ContentMd5(const std::wstring& file, int unzipType, std::string* hex, std::string* error) {
  // Only kUnzipCompressed entries are decoded; every other unzipType is hashed as stored.
  if (unzipType != kUnzipCompressed) {
    if (FileMd5Hex(file, hex)) return true;
    *error = "cannot read the file";
    return false;
  }
  std::string stream, decoded;
  if (!ReadFileBytes(file, stream)) {
    *error = "cannot read the file";
    return false;
  }
  LZARI codec;
  const LzariResult result = codec.Decode(stream, decoded, kMaxDecodedResource);
  if (result != LzariResult::kOk) {
    *error = std::string("the compressed file does not decode: ") + LzariResultText(result);
    return false;
  }
  Md5Hasher hasher;
  hasher.Update(decoded.data(), decoded.size());
  *hex = hasher.FinishHex();
  return true;
}

}  // namespace

const char* VerifyProblemText(VerifyProblemKind kind) {
  switch (kind) {
    case VerifyProblemKind::kMissing:
      return "missing";
    case VerifyProblemKind::kMd5Differs:
      return "md5 differs";
    case VerifyProblemKind::kStray:
      return "stray file";
    case VerifyProblemKind::kRecordDiffers:
      return "oldver.t disagrees";
    case VerifyProblemKind::kUnreadable:
      return "unreadable";
  }
  return "problem";
}

VerifyReport VerifyInstallation(const std::wstring& root, const std::string& newver,
                                const std::string& oldver, const VerifyProgress& progress) {
  VerifyReport report;
  // Rejected manifest records become warnings, not problems, and take no part in the checks.
  const auto catalogue = ParseVersionManifest(newver, [&](const RejectedRecord& record) {
    report.warnings.push_back("version manifest: record left out: " + ToUtf8(record.item) + " (" +
                              record.cause + ")");
  });
  std::unordered_map<std::wstring, std::wstring> installed;
  for (const auto& entry : ParseInstalled(oldver, [&](const RejectedRecord& record) {
         report.warnings.push_back("oldver.t: record left out: " + ToUtf8(record.item) + " (" +
                                   record.cause + ")");
       })) {
    // emplace keeps an existing key, so a later record for the same path is ignored.
    installed.emplace(entry->localPath, entry->md5.Text());  // the first record wins
  }
  auto add = [&](VerifyProblemKind kind, const std::wstring& path, std::string detail,
                 std::string disk_md5 = std::string()) {
    report.problems.push_back(VerifyProblem{kind, path, std::move(detail), std::move(disk_md5)});
  };

  std::set<std::wstring> seen;
  size_t looked = 0;
  for (const auto& task : catalogue) {
    // Called before the duplicate skip, so progress counts every manifest record, up to size-1.
    if (progress) progress(looked++, catalogue.size());
    if (!seen.insert(task->localPath).second) continue;  // the first record wins
    ++report.checked;
    const std::wstring file = root + InstalledName(task->localPath, task->unzipType);
    const auto record = installed.find(task->localPath);
    const bool recorded = record != installed.end();
    // A missing file is a problem only when the client needs it before start or oldver.t claims
    // it; otherwise it has simply not been fetched yet and is only counted.
    if (!FileExists(file)) {
      if (task->needFirst) {
        add(VerifyProblemKind::kMissing, task->localPath, "needed before the client starts");
      } else if (recorded) {
        add(VerifyProblemKind::kMissing, task->localPath, "oldver.t records it as installed");
      } else {
        ++report.not_fetched;
      }
      continue;
    }
    std::string hex, error;
    if (!ContentMd5(file, task->unzipType, &hex, &error)) {
      add(VerifyProblemKind::kUnreadable, task->localPath, error);
      continue;
    }
    // An entry with an empty manifest md5 skips this check and goes on to the oldver.t comparison.
    if (!task->md5.empty() && !Md5Matches(task->md5.Text(), hex)) {
      add(VerifyProblemKind::kMd5Differs, task->localPath,
          "manifest " + ToUtf8(task->md5.Text()) + ", disk " + hex);
      continue;
    }
    // Reached only when the disk matches the manifest or the manifest gives no md5, so the disk
    // md5 is kept in the problem for HealedInstalledTable to write.
    if (recorded && !Md5Matches(record->second, hex)) {
      add(VerifyProblemKind::kRecordDiffers, task->localPath,
          "oldver.t " + ToUtf8(record->second) + ", disk " + hex, hex);
      continue;
    }
    ++report.good;
  }

  std::error_code failure;
  namespace fs = std::filesystem;
  const fs::path base(root);
  // The error_code overloads keep an unreadable directory from throwing; the walk stops at the
  // first failure, which becomes one warning.
  for (fs::recursive_directory_iterator it(base, failure), end; !failure && it != end;
       it.increment(failure)) {
    if (!it->is_regular_file(failure)) continue;
    const std::wstring name = it->path().filename().wstring();
    if (!IsStrayName(name)) continue;
    // Backslashes become forward slashes so stray paths read like manifest paths and root + path
    // works in HealInstallation.
    std::wstring relative = it->path().lexically_relative(base).wstring();
    for (auto& c : relative) {
      if (c == L'\\') c = L'/';
    }
    add(VerifyProblemKind::kStray, relative, "left by an interrupted download or update");
  }
  if (failure) report.warnings.push_back("cannot walk the whole root: " + failure.message());
  return report;
}

std::string HealedInstalledTable(const std::string& oldver, const VerifyReport& report) {
  // Missing, unreadable and md5-differs paths are dropped from the table so the launcher fetches
  // them again; strays have no records.
  std::set<std::wstring> bad;
  std::unordered_map<std::wstring, std::string> corrected;
  for (const VerifyProblem& problem : report.problems) {
    if (problem.kind == VerifyProblemKind::kRecordDiffers) {
      corrected[problem.path] = problem.disk_md5;
    } else if (problem.kind != VerifyProblemKind::kStray) {
      bad.insert(problem.path);
    }
  }
  std::string out;
  std::set<std::wstring> written;
  for (const auto& entry : ParseInstalled(oldver)) {
    // Each path is written once, first record kept, as VerifyInstallation reads it.
    if (bad.count(entry->localPath) || !written.insert(entry->localPath).second) continue;
    if (auto fix = corrected.find(entry->localPath); fix != corrected.end()) {
      entry->md5 = Widen(fix->second);
    }
    out += InstalledLine(*entry);
  }
  return out;
}

HealResult HealInstallation(const std::wstring& root, const std::wstring& oldver_path,
                            const std::string& oldver, const VerifyReport& report) {
  HealResult result;
  for (const VerifyProblem& problem : report.problems) {
    // Missing files have nothing to remove; a record that differs from a
    // good file is mended in the table alone.
    if (problem.kind == VerifyProblemKind::kMissing ||
        problem.kind == VerifyProblemKind::kRecordDiffers) {
      continue;
    }
    const std::wstring file = root + problem.path;
    // A file already gone or not removable is not counted, and nothing reports the failure.
    if (FileExists(file) && RemoveFile(file)) ++result.removed;
    // For non-stray problems a ".qz" beside the path is removed too.
    if (problem.kind != VerifyProblemKind::kStray && FileExists(file + L".qz") &&
        RemoveFile(file + L".qz")) {
      ++result.removed;
    }
  }
  // With empty oldver text the table is not written and table_written keeps its default.
  if (!oldver.empty()) {
    result.table_written = WriteFileReplacing(oldver_path, HealedInstalledTable(oldver, report));
  }
  return result;
}

}  // namespace lumora::tool
