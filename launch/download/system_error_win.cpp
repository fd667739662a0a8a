#include <windows.h>

#include "system_error.h"

namespace lumora {

int LastSystemError() { return static_cast<int>(GetLastError()); }

std::wstring SystemErrorText(int code) {
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return L"disk full";
  if (code == ERROR_FILENAME_EXCED_RANGE) return L"name too long";
  return L"system error " + std::to_wstring(code);
}

}  // namespace lumora
