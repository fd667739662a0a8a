// The three manifests as pure functions of their text: the version manifest
// ("newver_t"), the pack manifest ("<version>_packs.t") and the installed
// version table ("oldver.t"). The engine (DownloadManager) reads the files
// and fills its maps from these results.
//
// Line syntax shared by all three: 8-bit text in the ANSI code page, one
// record per line; each line is stripped of leading and trailing CR, LF and
// spaces, empty lines are skipped; a record is "key=value" pairs separated
// by ","; the pair splits at its first "="; numbers follow atol.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "download_task.h"
#include "md5_value.h"

namespace lumora {

// One record line. Fields are found by scanning the line on each lookup:
// nothing is allocated per pair, so a line of millions of commas costs no
// more memory than its own bytes.
class ManifestRecord {
 public:
  explicit ManifestRecord(std::string_view line) : line_(line) {}
  // The value of the first pair with exactly this key; empty when absent.
  std::string_view Field(std::string_view key) const;

 private:
  std::string_view line_;
};

// Longer lines are refused whole: no record needs more (a Windows path has
// at most 32767 characters), and one stray line must not cost more.
constexpr size_t kMaxManifestLine = 64 * 1024;

// A record the readers left out, and why. `item` is the record's path (or
// the start of the line when it has none), printable for a log line.
struct RejectedRecord {
  std::wstring item;
  std::string cause;
};
using RejectedSink = std::function<void(const RejectedRecord& record)>;

// Calls `visit` with every non-empty, stripped line of `text`, in order.
void ForEachManifestLine(std::string_view text,
                         const std::function<void(std::string_view line)>& visit);

// atol rules: leading white space, an optional sign, digits up to the first
// other character; nothing convertible gives 0. Saturates instead of
// overflowing.
int64_t ParseManifestNumber(std::string_view text);

// "unziptype" of the version manifest: integer value 0 -> 0, 1 -> 1, any
// other value -> 3.
int MapManifestUnzipType(std::string_view text);

// Why a catalogue entry must be fetched (or kUpToDate).
enum class UpdateReason {
  kUpToDate,
  kNotInstalled,      // no entry in the installed table
  kNeedFirstMissing,  // needed before the client starts, and not on disk
  kMd5Differs,
  kMd5Unknown,  // one of the two md5 values is empty
};
const char* UpdateReasonText(UpdateReason reason);

// The comparison rule. `installedMd5` is the md5 of the installed entry for
// the same path, or null when there is none; `localExists` tells whether the
// task's installed name is on disk (only consulted for needFirst tasks).
// ctime and size take no part.
UpdateReason CompareWithInstalled(const DownloadTask& task, const Md5Value* installedMd5,
                                  bool localExists);
UpdateReason CompareWithInstalled(const DownloadTask& task, const std::wstring* installedMd5,
                                  bool localExists);

// The address of a catalogue entry's object: canonical(cdnUrl + idx +
// ".my"), so the whole address is lower case with "/" separators.
std::wstring CatalogueUrl(const std::wstring& cdnUrl, std::string_view idx);
// The address a transfer of `task` fetches: its serverUrl, or for a
// catalogue entry that has not run yet, CatalogueUrl(cdnUrl, idx).
std::wstring TaskServerUrl(const DownloadTask& task, const std::wstring& cdnUrl);

// Version manifest: one task per record, in file order (duplicates kept; the
// engine keeps the first). Each is a catalogue entry (catalogueUrl set, no
// serverUrl: see CatalogueUrl).
// Records whose path fails IsSafeRelativePath, whose size is negative, or
// whose line is longer than kMaxManifestLine are reported through
// `rejected` and left out; the others are kept.
std::vector<TaskPtr> ParseVersionManifest(std::string_view text,
                                          const RejectedSink& rejected = nullptr);

// Installed table: one entry per record ("file", "md5", "ctime"), in order.
// Records with an unsafe path or an overlong line are reported and left out;
// every other entry is kept, so one bad line never costs the good ones.
std::vector<TaskPtr> ParseInstalled(std::string_view text, const RejectedSink& rejected = nullptr);
// The same records handed one at a time to `visit`(path, md5 text, ctime),
// with nothing kept: the engine's table of 300,000 entries is filled
// without a second copy of it.
using InstalledVisitor =
    std::function<void(std::wstring&& localPath, std::wstring&& md5, int64_t ctime)>;
void ForEachInstalled(std::string_view text, const InstalledVisitor& visit,
                      const RejectedSink& rejected = nullptr);

// One "oldver.t" line: "file=<path>,ctime=<n>,md5=<md5>\n" in the ANSI
// code page.
std::string InstalledLine(const DownloadTask& entry);
std::string InstalledLine(std::wstring_view localPath, int64_t ctime, std::wstring_view md5);

using PackFilesMap = std::map<std::wstring, std::vector<TaskPtr>>;

struct PackManifest {
  std::vector<PackPtr> packs;  // in order of first appearance
  PackFilesMap files;          // pack name -> files its archive contains
  int orphanLines = 0;         // record lines before any (non-empty) title
  // Pieces and files left out: unsafe path or pack name, negative size,
  // overlong line.
  std::vector<RejectedRecord> rejected;
};

// Pack manifest: a line containing "TARGETTITLE" opens a section named by
// the rest of the line after it and one separator character. In section
// "packs" each line is a piece of a pack (serverUrl = cdnUrl + file); in any
// other section the title is a pack name and each line a file of its
// archive.
PackManifest ParsePackManifest(std::string_view text, const std::wstring& cdnUrl);

}  // namespace lumora
