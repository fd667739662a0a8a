// File-system access for the portable core. Paths are wide strings built the
// launcher's way (with "\" separators); natively "\" is taken as "/" and the
// path is encoded as UTF-8, on Windows the wide API is used directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

namespace lumora {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept {
    if (file) std::fclose(file);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// mode as for fopen ("rb", "wb", "ab", ...). Null on failure.
FilePtr OpenFile(const std::wstring& path, const char* mode) noexcept;

// Whole file into `out`; false (and `out` untouched) when it cannot be read.
[[nodiscard]] bool ReadFileBytes(const std::wstring& path, std::string& out) noexcept;

// Writes `data` to a new file beside `path`, flushes it to disk and then
// replaces `path` with it, so a crash never leaves `path` empty or half
// written. False when any step fails; `path` is then unchanged.
[[nodiscard]] bool WriteFileReplacing(const std::wstring& path, std::string_view data) noexcept;

bool FileExists(const std::wstring& path) noexcept;       // a regular file
bool DirectoryExists(const std::wstring& path) noexcept;  // a directory

// Creates every missing folder on `dir` (each "\" or "/" separated component).
bool CreateDirectories(const std::wstring& dir) noexcept;

// The folder part of `path` (up to and including the last separator).
std::wstring DirectoryPart(const std::wstring& path);

bool RemoveFile(const std::wstring& path) noexcept;
// Replaces an existing target.
bool RenameFile(const std::wstring& from, const std::wstring& to) noexcept;
// -1 when the file does not exist.
int64_t FileSize(const std::wstring& path) noexcept;

// Bytes the calling user may still store on the volume holding the folder
// `dir` (quotas included where the system has them); -1 when the system
// cannot tell.
int64_t AvailableDiskBytes(const std::wstring& dir) noexcept;

// The names (not paths) of the entries of folder `dir`, without "." and
// "..", split into files and folders. False when `dir` cannot be read.
bool ListDirectory(const std::wstring& dir, std::vector<std::wstring>* files,
                   std::vector<std::wstring>* folders) noexcept;

}  // namespace lumora
