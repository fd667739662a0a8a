// lumora-tool verify: an installation checked against a version manifest.
// Support staff run it on a player's resource folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumora::tool {

enum class VerifyProblemKind {
  kMissing,        // needed first, or recorded as installed, and not on disk
  kMd5Differs,     // on disk with content other than the manifest's
  kStray,          // a partial download (".tmp") or a file renamed aside while in use
  kRecordDiffers,  // oldver.t records another md5 than the file on disk has
  kUnreadable,     // on disk but cannot be read
};

const char* VerifyProblemText(VerifyProblemKind kind);

struct VerifyProblem {
  VerifyProblemKind kind;
  std::wstring path;  // relative to the root, '/' separated
  std::string detail;
  std::string disk_md5;  // kRecordDiffers: what the file on disk hashes to
};

struct VerifyReport {
  std::vector<VerifyProblem> problems;
  size_t checked = 0;                 // catalogue entries looked at
  size_t good = 0;                    // on disk with the right content
  size_t not_fetched = 0;             // idle-time files neither on disk nor recorded: normal
  std::vector<std::string> warnings;  // manifest records left out, and the like
};

// Called after each catalogue entry is checked: entries done, entries in all.
using VerifyProgress = std::function<void(size_t done, size_t total)>;

// `root` ends with a separator. `newver` and `oldver` are the manifests'
// texts (oldver empty when the installation has none yet).
VerifyReport VerifyInstallation(const std::wstring& root, const std::string& newver,
                                const std::string& oldver,
                                const VerifyProgress& progress = nullptr);

// oldver.t without the records that disagree with the disk (missing files,
// other content), the others unchanged and in order, each file's record
// carrying the md5 the disk has.
std::string HealedInstalledTable(const std::string& oldver, const VerifyReport& report);

struct HealResult {
  size_t removed = 0;
  bool table_written = false;  // false also when there was no oldver.t
};

// Removes strays and files with bad content, and rewrites oldver.t (when
// `oldver` is not empty) through a temporary file, so the launcher's next
// comparison fetches exactly what is bad.
HealResult HealInstallation(const std::wstring& root, const std::wstring& oldver_path,
                            const std::string& oldver, const VerifyReport& report);

}  // namespace lumora::tool
