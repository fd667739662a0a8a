/*
 * Implements the same file primitives on Windows through the wide-character API, which takes each
 * path unchanged. Rename replaces an existing target and writes through to disk, and listings skip
 * reparse points so a sweep never leaves its folder. Sizes come back as 64-bit counts, or -1 on
 * failure.
 */
#include <windows.h>
#include <io.h>

#include <cstdio>

#include "file_io.h"
#include "file_io_internal.h"

namespace lumora {

FilePtr OpenFile(const std::wstring& path, const char* mode) noexcept {
  wchar_t wide_mode[8] = {};
  // Copies at most 7 mode characters so the zeroed eighth always terminates; each ASCII mode
  // letter such as in "ab" widens unchanged.
  for (size_t i = 0; i < 7 && mode[i]; ++i) wide_mode[i] = static_cast<wchar_t>(mode[i]);
  return FilePtr(_wfopen(path.c_str(), wide_mode));
}

bool FileExists(const std::wstring& path) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Any existing entry without the directory attribute counts as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeDirectory(const std::wstring& dir) noexcept {
  return CreateDirectoryW(dir.c_str(), nullptr) != 0;
}

bool RemoveFile(const std::wstring& path) noexcept { return DeleteFileW(path.c_str()) != 0; }

bool RenameFile(const std::wstring& from, const std::wstring& to) noexcept {
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

int64_t FileSize(const std::wstring& path) noexcept {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  // Joins the two 32-bit halves: high 1 and low 16 give 4294967312.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int64_t AvailableDiskBytes(const std::wstring& dir) noexcept {
  ULARGE_INTEGER available;
  // The first output is the space open to the calling user, so quotas are taken into account; the
  // directory may be any folder on the volume.
  if (!GetDiskFreeSpaceExW(dir.c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

bool ListDirectory(const std::wstring& dir, std::vector<std::wstring>* files,
                   std::vector<std::wstring>* folders) noexcept {
  std::wstring pattern = dir;
  // A separator is added only when missing, so "C:\\data" and "C:\\data\\" both search
  // "C:\\data\\*"; an empty dir searches "*".
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  // When the first search fails, false is returned without touching either list.
  if (find == INVALID_HANDLE_VALUE) return false;
  try {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      // A link or junction is not followed: a sweep stays inside its folder.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
      // Reparse points are already skipped here, so only plain folders reach folders and every
      // other entry goes to files.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (folders) folders->push_back(name);
      } else if (files) {
        files->push_back(name);
      }
    } while (FindNextFileW(find, &found));
  } catch (...) {
    // push_back can throw bad_alloc; closing the search handle here keeps it from leaking, and the
    // function reports false.
    FindClose(find);
    return false;
  }
  FindClose(find);
  return true;
}

void SyncFile(std::FILE* file) noexcept {
  // Maps the CRT descriptor to its OS handle; only data already handed to the OS is flushed, and
  // the result is ignored.
  FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

}  // namespace lumora
