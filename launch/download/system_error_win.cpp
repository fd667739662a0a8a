#include <windows.h>

#include "system_error.h"

namespace lumora {

int LastSystemError() { return static_cast<int>(GetLastError()); }

}  // namespace lumora
