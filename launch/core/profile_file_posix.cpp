// The native profile files: the text form of profile_file.h on disk, each
// change rewritten through a new file.
#include <vector>

#include "file_io.h"
#include "profile_file.h"
#include "text.h"

namespace lumora {
namespace {

std::vector<std::wstring> ReadLines(const std::wstring& path) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return {};
  return SplitProfileLines(bytes);
}

}  // namespace

bool WriteProfileValue(const std::wstring& path, const std::wstring& section,
                       const std::wstring& key, const std::wstring& value) {
  CreateDirectories(DirectoryPart(path));
  std::vector<std::wstring> lines = ReadLines(path);
  SetProfileValue(lines, section, key, value);
  return WriteFileReplacing(path, JoinProfileLines(lines));
}

std::wstring ReadProfileValue(const std::wstring& path, const std::wstring& section,
                              const std::wstring& key) {
  return FindProfileValue(ReadLines(path), section, key);
}

}  // namespace lumora
