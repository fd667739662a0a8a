#include "idle_queue.h"

#include "canonical_path.h"
#include "file_io.h"
#include "manifest.h"

namespace lumora {

std::wstring FindSceneList(const std::wstring& root) {
  for (const wchar_t* name :
       {L"data/system/AdvLoadSceneObjects_t.txt", L"data/xml/AdvLoadSceneObjects_t.txt"}) {
    // Downloads are stored under the canonical (lower-case) name, packs
    // under the name in the archive: on a case-sensitive file system the
    // list can have either.
    for (const std::wstring& path : {root + name, root + CanonicalPath(name)}) {
      if (FileExists(path)) return path;
    }
  }
  return {};
}

std::vector<std::wstring> ParseSceneList(std::string_view text) {
  std::vector<std::wstring> paths;
  ForEachManifestLine(text, [&paths](std::string_view line) {
    if (line.find("rem ") != std::string_view::npos) return;
    const std::string_view file = ManifestRecord(line).Field("file");
    if (!file.empty()) paths.push_back(CanonicalPathAnsi(file));
  });
  return paths;
}

}  // namespace lumora
