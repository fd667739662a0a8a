/*
 * Implements the file primitives on POSIX systems by converting each wide path to UTF-8, turning
 * backslashes into forward slashes, and passing it to the matching C or POSIX call. Failures
 * become false, or -1 for the size queries, so errno is the only detail a caller can still read.
 * ListDirectory classifies entries with lstat, so symbolic links are reported as neither files nor
 * folders.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include "file_io.h"
#include "file_io_internal.h"
#include "text.h"

namespace lumora {
namespace {

// Callers may build paths with either separator: L"data\\log/a" becomes "data/log/a". Every
// function below goes through this before touching the system.
std::string NativePath(const std::wstring& path) {
  std::string out = ToUtf8(path);
  for (auto& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace

FilePtr OpenFile(const std::wstring& path, const char* mode) noexcept {
  return FilePtr(std::fopen(NativePath(path).c_str(), mode));
}

bool FileExists(const std::wstring& path) noexcept {
  struct stat info;
  // stat follows links, so a link to a regular file counts as an existing file; a folder or a
  // missing path gives false.
  return stat(NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::wstring& path) noexcept {
  struct stat info;
  return stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeDirectory(const std::wstring& dir) noexcept {
  // Creates one level only, with mode 0755 before the umask; an existing folder or a missing
  // parent makes it return false.
  return mkdir(NativePath(dir).c_str(), 0755) == 0;
}

bool RemoveFile(const std::wstring& path) noexcept { return unlink(NativePath(path).c_str()) == 0; }

bool RenameFile(const std::wstring& from, const std::wstring& to) noexcept {
  return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

int64_t FileSize(const std::wstring& path) noexcept {
  struct stat info;
  if (stat(NativePath(path).c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int64_t AvailableDiskBytes(const std::wstring& dir) noexcept {
  struct statvfs info;
  if (statvfs(NativePath(dir).c_str(), &info) != 0) return -1;
  // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
  // 4096000.
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

// fsync reaches only bytes the stdio buffer has already passed to the kernel, and its result is
// ignored.
void SyncFile(std::FILE* file) noexcept { fsync(fileno(file)); }

bool ListDirectory(const std::wstring& dir, std::vector<std::wstring>* files,
                   std::vector<std::wstring>* folders) noexcept {
  const std::string native = NativePath(dir);
  DIR* handle = opendir(native.c_str());
  if (!handle) return false;
  try {
    while (const dirent* entry = readdir(handle)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat info;
      // lstat: a symbolic link is not followed, so a sweep stays inside.
      if (lstat((native + "/" + name).c_str(), &info) != 0) continue;
      // Under lstat a link is neither S_ISDIR nor S_ISREG, so links, sockets and devices are all
      // dropped.
      if (S_ISDIR(info.st_mode)) {
        if (folders) folders->push_back(FromUtf8(name));
      } else if (S_ISREG(info.st_mode) && files) {
        files->push_back(FromUtf8(name));
      }
    }
  } catch (...) {
    // push_back can throw bad_alloc; catching it closes the handle and returns false instead of
    // terminating the noexcept function, with whatever names were already added left in the
    // vectors.
    closedir(handle);
    return false;
  }
  closedir(handle);
  return true;
}

}  // namespace lumora
