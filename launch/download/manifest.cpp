#include "manifest.h"

#include <limits>
#include <memory>

#include "canonical_path.h"
#include "text.h"

namespace lumora {
namespace {

bool IsStripped(char c) { return c == '\r' || c == '\n' || c == ' '; }

std::string_view Strip(std::string_view line) {
  while (!line.empty() && IsStripped(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsStripped(line.back())) line.remove_suffix(1);
  return line;
}

std::wstring PathField(const ManifestRecord& record) {
  return CanonicalPath(WidenAnsi(record.Field("file")));
}

constexpr std::string_view kTitleMarker = "TARGETTITLE";
constexpr std::string_view kPiecesSection = "packs";

}  // namespace

ManifestRecord::ManifestRecord(std::string_view line) {
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(',', start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view pair = line.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
      pairs_.emplace_back(pair, std::string_view());
    } else {
      pairs_.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    start = end + 1;
  }
}

std::string_view ManifestRecord::Field(std::string_view key) const {
  for (const auto& [name, value] : pairs_) {
    if (name == key) return value;
  }
  return {};
}

void ForEachManifestLine(std::string_view text,
                         const std::function<void(std::string_view line)>& visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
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
    if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int MapManifestUnzipType(std::string_view text) {
  const int64_t value = ParseManifestNumber(text);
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

UpdateReason CompareWithInstalled(const DownloadTask& task, const std::wstring* installedMd5,
                                  bool localExists) {
  if (!installedMd5) return UpdateReason::kNotInstalled;
  if (task.needFirst && !localExists) return UpdateReason::kNeedFirstMissing;
  if (!task.md5.empty() && !installedMd5->empty()) {
    return task.md5 == *installedMd5 ? UpdateReason::kUpToDate : UpdateReason::kMd5Differs;
  }
  return UpdateReason::kMd5Unknown;
}

std::vector<TaskPtr> ParseVersionManifest(
    std::string_view text, const std::wstring& cdnUrl,
    const std::function<void(const std::wstring& path)>& rejected) {
  std::vector<TaskPtr> tasks;
  ForEachManifestLine(text, [&](std::string_view line) {
    const ManifestRecord record(line);
    auto task = std::make_shared<DownloadTask>();
    task->localPath = PathField(record);
    if (!IsSafeRelativePath(task->localPath)) {
      if (rejected) rejected(task->localPath);
      return;
    }
    task->ctime = ParseManifestNumber(record.Field("ctime"));
    task->md5 = WidenAnsi(record.Field("md5"));
    task->needFirst = record.Field("needfirst") == "1";
    task->unzipType = MapManifestUnzipType(record.Field("unziptype"));
    task->fullSize = ParseManifestNumber(record.Field("size"));
    task->idx = WidenAnsi(record.Field("idx"));
    task->serverUrl = CanonicalPath(cdnUrl + task->idx + L".my");
    tasks.push_back(std::move(task));
  });
  return tasks;
}

std::vector<TaskPtr> ParseInstalled(std::string_view text) {
  std::vector<TaskPtr> entries;
  ForEachManifestLine(text, [&](std::string_view line) {
    const ManifestRecord record(line);
    auto entry = std::make_shared<DownloadTask>();
    entry->localPath = PathField(record);
    entry->md5 = WidenAnsi(record.Field("md5"));
    entry->ctime = ParseManifestNumber(record.Field("ctime"));
    entries.push_back(std::move(entry));
  });
  return entries;
}

std::string InstalledLine(const DownloadTask& entry) {
  std::string line = "file=";
  line += NarrowAnsi(entry.localPath);
  line += ",ctime=";
  line += std::to_string(entry.ctime);
  line += ",md5=";
  line += NarrowAnsi(entry.md5);
  line += '\n';
  return line;
}

PackManifest ParsePackManifest(std::string_view text, const std::wstring& cdnUrl) {
  PackManifest manifest;
  std::map<std::wstring, PackPtr> byName;
  std::string_view title;
  ForEachManifestLine(text, [&](std::string_view line) {
    const size_t marker = line.find(kTitleMarker);
    if (marker != std::string_view::npos) {
      // The one character after the marker ("=" in practice) is skipped.
      const size_t rest = marker + kTitleMarker.size() + 1;
      title = rest < line.size() ? line.substr(rest) : std::string_view();
      return;
    }
    if (title.empty()) {
      ++manifest.orphanLines;
      return;
    }
    const ManifestRecord record(line);
    auto task = std::make_shared<DownloadTask>();
    const std::string_view file = record.Field("file");
    task->localPath = CanonicalPath(WidenAnsi(file));
    task->serverUrl = cdnUrl + WidenAnsi(file);
    task->fullSize = ParseManifestNumber(record.Field("size"));
    task->md5 = WidenAnsi(record.Field("md5"));
    task->ctime = ParseManifestNumber(record.Field("ctime"));
    task->unzipType = kUnzipNone;
    if (title == kPiecesSection) {
      task->packName = WidenAnsi(record.Field("finishname"));
      if (!IsSafeRelativePath(task->localPath) ||
          !IsSafeRelativePath(CanonicalPath(task->packName))) {
        manifest.rejectedPaths.push_back(task->localPath + L"," + task->packName);
        return;
      }
      PackPtr& pack = byName[task->packName];
      if (!pack) {
        pack = std::make_shared<ResourcePack>();
        pack->finishname = task->packName;
        pack->allsize = ParseManifestNumber(record.Field("allsize"));
        pack->first = record.Field("first") == "1";
        manifest.packs.push_back(pack);
      }
      pack->pieces.push_back(std::move(task));
    } else {
      task->packName = WidenAnsi(title);
      if (!IsSafeRelativePath(task->localPath)) {
        manifest.rejectedPaths.push_back(task->localPath);
        return;
      }
      manifest.files[task->packName].push_back(std::move(task));
    }
  });
  return manifest;
}

}  // namespace lumora
