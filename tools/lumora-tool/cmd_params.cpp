#include "commands.h"

namespace lumora::tool {

int RunParams(const Args& args) { return Fail("params: not built yet"); }

}  // namespace lumora::tool
