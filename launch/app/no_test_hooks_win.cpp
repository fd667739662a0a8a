// The shipped launcher has no test hooks.
#include "test_hooks_win.h"

namespace lumora {

void StartTestHooks() {}

}  // namespace lumora
