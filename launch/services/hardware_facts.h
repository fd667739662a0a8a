// The hardware report's descriptions of the machine, as pure functions of
// what the system says; hardware_facts_win.cpp asks the system.
#pragma once

#include <cstdint>
#include <string>

#include "statistics_messages.h"

namespace lumora {

struct OsVersion {
  bool nt = true;  // false: the Windows 95 line
  uint32_t major = 0;
  uint32_t minor = 0;
  bool workstation = true;  // not a server product
  bool serverR2 = false;    // Server 2003 R2
  bool x64 = false;         // 64-bit processor architecture
};

// "Microsoft Windows 7" and the like, "Other" for anything unknown.
std::wstring OsName(const OsVersion& version);

// Total physical memory in GiB, rounded up to a whole number, with two
// decimals: 7.6 GiB gives "8.00".
std::wstring FormatMemoryGiB(uint64_t bytes);

// The machine's facts (Windows: registry, WMI bounded at 10 s per adapter,
// the real version numbers, the memory status). Slow: call it from a worker.
HardwareFacts QueryHardwareFacts();

}  // namespace lumora
