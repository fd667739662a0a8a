#include <cerrno>
#include <cstring>

#include "system_error.h"
#include "text.h"

namespace lumora {

int LastSystemError() { return errno; }

int LastWriteError(const std::wstring&, size_t) { return errno; }

std::wstring SystemErrorText(int code) {
  if (code == ENOSPC || code == EDQUOT) return L"disk full";
  if (code == ENAMETOOLONG) return L"name too long";
  return Widen(std::strerror(code));
}

}  // namespace lumora
