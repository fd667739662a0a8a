// libFuzzer target for the three manifests: any text as the version
// manifest, the pack manifest and the installed table "oldver.t".
// Properties, beyond not crashing:
// - every path, pack name and piece kept passes the path rule, and every
//   size kept is not negative; every record left out names its cause;
// - every installed entry written as an "oldver.t" line reads back as the
//   same entry, and that line is written again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "canonical_path.h"
#include "manifest.h"

namespace {

using namespace lumora;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireSafe(const std::wstring& path) { Require(CheckRelativePath(path) == PathFault::kNone); }

void RequireCause(const RejectedRecord& record) { Require(!record.cause.empty()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::wstring cdn = L"http://cdn.example/res/";

  for (const TaskPtr& task : ParseVersionManifest(text, RequireCause)) {
    RequireSafe(task->localPath);
    Require(task->localPath == CanonicalPath(task->localPath));
    Require(task->fullSize >= 0);
    const std::wstring url = TaskServerUrl(*task, cdn);
    Require(url == CanonicalPath(url));
    Require(task->unzipType == kUnzipNone || task->unzipType == kUnzipLzari ||
            task->unzipType == kUnzipCompressed);
  }

  const PackManifest packs = ParsePackManifest(text, cdn);
  for (const RejectedRecord& record : packs.rejected) RequireCause(record);
  for (const PackPtr& pack : packs.packs) {
    RequireSafe(CanonicalPath(pack->finishname));
    Require(pack->allsize >= 0);
    Require(!pack->pieces.empty());
    for (const TaskPtr& piece : pack->pieces) {
      RequireSafe(piece->localPath);
      Require(piece->fullSize >= 0);
      Require(piece->PackName() == pack->finishname);
    }
  }
  for (const auto& [name, files] : packs.files) {
    for (const TaskPtr& file : files) {
      RequireSafe(file->localPath);
      Require(file->fullSize >= 0);
    }
  }

  for (const TaskPtr& entry : ParseInstalled(text, RequireCause)) {
    RequireSafe(entry->localPath);
    const std::string line = InstalledLine(*entry);
    const auto again = ParseInstalled(line, RequireCause);
    Require(again.size() == 1);
    Require(again[0]->localPath == entry->localPath);
    Require(again[0]->md5 == entry->md5);
    Require(again[0]->ctime == entry->ctime);
    Require(InstalledLine(*again[0]) == line);
  }
  return 0;
}
