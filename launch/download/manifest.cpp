/*
 * Parses the three line-based manifests into tasks, packs or installed entries, and writes
 * installed lines back. Every reader runs ForEachManifestLine and builds a ManifestRecord per
 * line. Before keeping a record, it checks the line length, the canonical path and the size.
 * Refused records go to the optional RejectedSink with a printable item and a cause.
 * CompareWithInstalled then decides for each task whether a download is needed, and TaskServerUrl
 * supplies its address.
 */
#include "manifest.h"

#include <limits>
#include <memory>
#include <utility>

#include "canonical_path.h"
#include "text.h"
#include "url_path.h"

namespace lumora {
namespace {

bool IsStripped(char c) { return c == '\r' || c == '\n' || c == ' '; }

std::string_view Strip(std::string_view line) {
  while (!line.empty() && IsStripped(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsStripped(line.back())) line.remove_suffix(1);
  return line;
}

// The path is widened from the ANSI code page before CanonicalPath, so every reader compares paths
// in one form.
std::wstring PathField(const ManifestRecord& record) {
  return CanonicalPath(WidenAnsi(record.Field("file")));
}

// md5 text is hex: the blanks a line's end would lose are never part of it,
// and without them an installed entry reads back exactly as it was written.
std::wstring Md5Field(const ManifestRecord& record) {
  return WidenAnsi(Strip(record.Field("md5")));
}

// The first kShown bytes of an overlong line, to name it in the log.
std::wstring LineStart(std::string_view line) {
  constexpr size_t kShown = 80;
  return PrintablePath(WidenAnsi(line.substr(0, kShown))) + L"...";
}

// Whether the line may be read; reports it otherwise.
bool WithinLineBound(std::string_view line, const RejectedSink& rejected) {
  if (line.size() <= kMaxManifestLine) return true;
  if (rejected) {
    rejected({LineStart(line), "line longer than " + std::to_string(kMaxManifestLine) + " bytes"});
  }
  return false;
}

// Whether `path` may be used; reports it otherwise.
bool SafePath(const std::wstring& path, const RejectedSink& rejected) {
  const PathFault fault = CheckRelativePath(path);
  if (fault == PathFault::kNone) return true;
  if (rejected) rejected({PrintablePath(path), PathFaultText(fault)});
  return false;
}

bool NonNegative(int64_t size, const std::wstring& path, const RejectedSink& rejected) {
  if (size >= 0) return true;
  if (rejected) rejected({PrintablePath(path), "negative size " + std::to_string(size)});
  return false;
}

constexpr std::string_view kTitleMarker = "TARGETTITLE";
constexpr std::string_view kPiecesSection = "packs";

}  // namespace

std::string_view ManifestRecord::Field(std::string_view key) const {
  size_t start = 0;
  // The `<=` test lets a trailing empty pair after the last comma be checked; once `end` reaches
  // the line's end, `start` passes it and the loop stops. Example: in "file=a.txt,size=10",
  // Field("size") gives "10".
  while (start <= line_.size()) {
    size_t end = line_.find(',', start);
    if (end == std::string_view::npos) end = line_.size();
    const std::string_view pair = line_.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (pair.substr(0, equals) == key) {
      // A pair with no "=" is compared whole against the key and yields an empty value, so a bare
      // "needfirst" reads as empty, not as "1".
      return equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    }
    start = end + 1;
  }
  return {};
}

void ForEachManifestLine(std::string_view text,
                         const std::function<void(std::string_view line)>& visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Strip removes the CR of a CRLF ending along with spaces, so blank and CR-only lines never
    // reach `visit`.
    const std::string_view line = Strip(text.substr(start, end - start));
    if (!line.empty()) visit(line);
    start = end + 1;
  }
}

int64_t ParseManifestNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Stops before value*10+digit could pass the int64 maximum. For example, twenty nines saturate
    // to the maximum, or to the minimum when a minus sign came first.
    if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int MapManifestUnzipType(std::string_view text) {
  const int64_t value = ParseManifestNumber(text);
  // An empty or non-numeric field parses as 0 and so means no unpacking; 2, -1 or any other number
  // gives kUnzipCompressed.
  if (value == 0) return kUnzipNone;
  if (value == 1) return kUnzipLzari;
  return kUnzipCompressed;
}

const char* UpdateReasonText(UpdateReason reason) {
  switch (reason) {
    case UpdateReason::kUpToDate:
      return "up to date";
    case UpdateReason::kNotInstalled:
      return "missing";
    case UpdateReason::kNeedFirstMissing:
      return "needfirst file absent";
    case UpdateReason::kMd5Differs:
      return "md5 differs";
    case UpdateReason::kMd5Unknown:
      return "md5 unknown";
  }
  return "?";
}

UpdateReason CompareWithInstalled(const DownloadTask& task, const Md5Value* installedMd5,
                                  bool localExists) {
  // The checks run in priority order. A missing installed entry comes first. A needfirst file
  // absent from disk is fetched even when its md5 agrees. Only after that are the md5 values
  // compared.
  if (!installedMd5) return UpdateReason::kNotInstalled;
  if (task.needFirst && !localExists) return UpdateReason::kNeedFirstMissing;
  if (!task.md5.empty() && !installedMd5->empty()) {
    // Md5Value equality also requires the same case form, so one digest written in upper case on
    // one side and lower case on the other counts as kMd5Differs.
    return task.md5 == *installedMd5 ? UpdateReason::kUpToDate : UpdateReason::kMd5Differs;
  }
  return UpdateReason::kMd5Unknown;
}

UpdateReason CompareWithInstalled(const DownloadTask& task, const std::wstring* installedMd5,
                                  bool localExists) {
  if (!installedMd5)
    return CompareWithInstalled(task, static_cast<const Md5Value*>(nullptr), localExists);
  const Md5Value installed(*installedMd5);
  return CompareWithInstalled(task, &installed, localExists);
}

std::wstring CatalogueUrl(const std::wstring& cdnUrl, std::string_view idx) {
  return CanonicalPath(cdnUrl + Widen(EncodeUrlPath(idx)) + L".my");
}

std::wstring TaskServerUrl(const DownloadTask& task, const std::wstring& cdnUrl) {
  // A non-empty serverUrl is returned as is; a catalogue entry without one gets its address built
  // from idx.
  if (task.catalogueUrl && task.serverUrl.empty()) return CatalogueUrl(cdnUrl, task.idx);
  return task.serverUrl;
}

std::vector<TaskPtr> ParseVersionManifest(std::string_view text, const RejectedSink& rejected) {
  std::vector<TaskPtr> tasks;
  ForEachManifestLine(text, [&](std::string_view line) {
    // Each early return in this lambda drops only the current record; parsing goes on with the
    // next line.
    if (!WithinLineBound(line, rejected)) return;
    const ManifestRecord record(line);
    auto task = std::make_shared<DownloadTask>();
    task->localPath = PathField(record);
    if (!SafePath(task->localPath, rejected)) return;
    task->fullSize = ParseManifestNumber(record.Field("size"));
    if (!NonNegative(task->fullSize, task->localPath, rejected)) return;
    task->ctime = ParseManifestNumber(record.Field("ctime"));
    task->md5 = Md5Field(record);
    // Only the exact text "1" sets needFirst; "01" or "true" do not.
    task->needFirst = record.Field("needfirst") == "1";
    task->unzipType = MapManifestUnzipType(record.Field("unziptype"));
    task->idx = std::string(record.Field("idx"));
    task->catalogueUrl = true;
    tasks.push_back(std::move(task));
  });
  return tasks;
}

void ForEachInstalled(std::string_view text, const InstalledVisitor& visit,
                      const RejectedSink& rejected) {
  ForEachManifestLine(text, [&](std::string_view line) {
    if (!WithinLineBound(line, rejected)) return;
    const ManifestRecord record(line);
    std::wstring localPath = PathField(record);
    if (!SafePath(localPath, rejected)) return;
    // No size is read from installed records, so only the line length and the path are checked
    // here.
    visit(std::move(localPath), Md5Field(record), ParseManifestNumber(record.Field("ctime")));
  });
}

std::vector<TaskPtr> ParseInstalled(std::string_view text, const RejectedSink& rejected) {
  std::vector<TaskPtr> entries;
  ForEachInstalled(
      text,
      [&](std::wstring&& localPath, std::wstring&& md5, int64_t ctime) {
        auto entry = std::make_shared<DownloadTask>();
        entry->localPath = std::move(localPath);
        entry->md5 = std::move(md5);
        entry->ctime = ctime;
        entries.push_back(std::move(entry));
      },
      rejected);
  return entries;
}

std::string InstalledLine(const DownloadTask& entry) {
  return InstalledLine(entry.localPath, entry.ctime, entry.md5.Text());
}

std::string InstalledLine(std::wstring_view localPath, int64_t ctime, std::wstring_view md5) {
  std::string line = "file=";
  line += NarrowAnsi(localPath);
  line += ",ctime=";
  line += std::to_string(ctime);
  line += ",md5=";
  line += NarrowAnsi(md5);
  line += '\n';
  return line;
}

PackManifest ParsePackManifest(std::string_view text, const std::wstring& cdnUrl) {
  PackManifest manifest;
  // Every refusal is collected in the result, so the checks below can call `rejected` without a
  // null test.
  const RejectedSink rejected = [&](const RejectedRecord& record) {
    manifest.rejected.push_back(record);
  };
  std::map<std::wstring, PackPtr> byName;
  std::string_view title;
  ForEachManifestLine(text, [&](std::string_view line) {
    if (!WithinLineBound(line, rejected)) return;
    // A marker anywhere in the line opens a section; "TARGETTITLE=packs" gives the title "packs".
    // A line that ends right after the marker or its separator leaves the title empty.
    const size_t marker = line.find(kTitleMarker);
    if (marker != std::string_view::npos) {
      // The one character after the marker ("=" in practice) is skipped.
      const size_t rest = marker + kTitleMarker.size() + 1;
      title = rest < line.size() ? line.substr(rest) : std::string_view();
      return;
    }
    if (title.empty()) {
      // Records that come before any section, or after a title line with nothing following its
      // marker, are counted and skipped.
      ++manifest.orphanLines;
      return;
    }
    const ManifestRecord record(line);
    auto task = std::make_shared<DownloadTask>();
    const std::string_view file = record.Field("file");
    task->localPath = CanonicalPath(WidenAnsi(file));
    task->serverUrl = cdnUrl + Widen(EncodeUrlPath(file));
    task->fullSize = ParseManifestNumber(record.Field("size"));
    task->md5 = Md5Field(record);
    task->ctime = ParseManifestNumber(record.Field("ctime"));
    task->unzipType = kUnzipNone;
    if (!SafePath(task->localPath, rejected)) return;
    if (!NonNegative(task->fullSize, task->localPath, rejected)) return;
    if (title == kPiecesSection) {
      const std::wstring packName = WidenAnsi(record.Field("finishname"));
      task->SetPackName(packName);
      const PathFault packFault = CheckRelativePath(CanonicalPath(packName));
      if (packFault != PathFault::kNone) {
        rejected({PrintablePath(task->localPath) + L"," + PrintablePath(packName),
                  std::string("pack name: ") + PathFaultText(packFault)});
        return;
      }
      // operator[] leaves a null entry for a new name. The pack is created from the first piece
      // that passes the allsize check, and allsize and first come from that piece only.
      PackPtr& pack = byName[packName];
      if (!pack) {
        const int64_t allsize = ParseManifestNumber(record.Field("allsize"));
        // When this piece is refused, the null entry stays, so the next piece of the same pack
        // tries again with its own allsize.
        if (!NonNegative(allsize, packName, rejected)) return;
        pack = std::make_shared<ResourcePack>();
        pack->finishname = packName;
        pack->allsize = allsize;
        pack->first = record.Field("first") == "1";
        manifest.packs.push_back(pack);
      }
      pack->pieces.push_back(std::move(task));
    } else {
      // Outside "packs" the section title itself is the pack name, widened but not made canonical.
      const std::wstring packName = WidenAnsi(title);
      task->SetPackName(packName);
      manifest.files[packName].push_back(std::move(task));
    }
  });
  return manifest;
}

}  // namespace lumora
