/*
 * Maps POSIX errno values onto the shared error functions, counting both ENOSPC and EDQUOT as a
 * full disk.
 */
#include <cerrno>
#include <cstring>

#include "system_error.h"
#include "text.h"

namespace lumora {

int LastSystemError() { return errno; }

// The path and size go unused: errno is returned as the write left it.
int LastWriteError(const std::wstring&, size_t) { return errno; }

int DiskFullError() { return ENOSPC; }

bool IsDiskFullError(int code) { return code == ENOSPC || code == EDQUOT; }

std::wstring SystemErrorText(int code) {
  if (IsDiskFullError(code)) return L"disk full";
  if (code == ENAMETOOLONG) return L"name too long";
  return Widen(std::strerror(code));
}

}  // namespace lumora
