#include <cerrno>

#include "system_error.h"

namespace lumora {

int LastSystemError() { return errno; }

}  // namespace lumora
