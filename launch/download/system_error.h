// The calling thread's last system error code: GetLastError() on Windows,
// errno elsewhere. Read it right after the failing call.
#pragma once

#include <string>

namespace lumora {

int LastSystemError();

// A short reason for a report: "disk full", "name too long", else the
// system's own text.
std::wstring SystemErrorText(int code);

}  // namespace lumora
