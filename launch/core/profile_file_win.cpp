/*
 * Windows version of the profile calls. A write creates the file's folder, then goes straight to
 * WritePrivateProfileStringW; a read goes to GetPrivateProfileStringW with an empty default.
 */
#include <windows.h>

#include <vector>

#include "file_io.h"
#include "profile_file.h"

namespace lumora {

bool WriteProfileValue(const std::wstring& path, const std::wstring& section,
                       const std::wstring& key, const std::wstring& value) {
  CreateDirectories(DirectoryPart(path));
  return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str()) != 0;
}

std::wstring ReadProfileValue(const std::wstring& path, const std::wstring& section,
                              const std::wstring& key) {
  // A longer value comes back cut to 4095 characters. The API truncates to the buffer, and the
  // length it returns leaves out the terminating null.
  std::vector<wchar_t> buffer(4096);
  const DWORD length = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), path.c_str());
  return std::wstring(buffer.data(), length);
}

}  // namespace lumora
