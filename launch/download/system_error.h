// The calling thread's last system error code: GetLastError() on Windows,
// errno elsewhere. Read it right after the failing call.
#pragma once

namespace lumora {

int LastSystemError();

}  // namespace lumora
