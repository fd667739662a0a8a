/*
 * Maps Windows error codes onto the shared error functions, reading both the C runtime's errno and
 * GetLastError after a short write.
 */
#include <windows.h>

#include <cerrno>

#include "system_error.h"

namespace lumora {

int LastSystemError() { return static_cast<int>(GetLastError()); }

int LastWriteError(const std::wstring& path, size_t wanted) {
  // Both codes are read first, because the free-space query below can overwrite the last error.
  const int code = errno;
  const DWORD error = GetLastError();
  if (code == ENOSPC || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
    return ERROR_DISK_FULL;
  }
  const size_t slash = path.find_last_of(L"\\/");
  // The folder keeps its trailing separator, so "C:\res\a.dat" gives "C:\res\"; a bare file name
  // queries the current directory.
  const std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
  ULARGE_INTEGER available;
  if (GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) &&
      available.QuadPart < wanted) {
    return ERROR_DISK_FULL;
  }
  return error != 0 ? static_cast<int>(error) : ERROR_WRITE_FAULT;
}

int DiskFullError() { return ERROR_DISK_FULL; }

bool IsDiskFullError(int code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

std::wstring SystemErrorText(int code) {
  if (IsDiskFullError(code)) return L"disk full";
  if (code == ERROR_FILENAME_EXCED_RANGE) return L"name too long";
  return L"system error " + std::to_wstring(code);
}

}  // namespace lumora
