// The display adapter's memory in MiB (WMI Win32_VideoController
// AdapterRAM); 0 when it cannot be read. Any thread; slow (hundreds of ms).
#pragma once

#include <cstdint>

namespace lumora {

uint32_t QueryVideoMemoryMiB();

}  // namespace lumora
