// Natively there is no registry or WMI: the report carries only the memory.
#include <unistd.h>

#include "hardware_facts.h"

namespace lumora {

HardwareFacts QueryHardwareFacts() {
  HardwareFacts facts;
  facts.osName = L"Other";
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  const uint64_t bytes = pages > 0 && page_size > 0
                             ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size)
                             : 0;
  facts.physicalMemory = FormatMemoryGiB(bytes);
  return facts;
}

}  // namespace lumora
