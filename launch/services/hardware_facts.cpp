/*
 * Turns raw version numbers and byte counts into the report's text without calling the system, so
 * both platform files share it.
 */
#include "hardware_facts.h"

namespace lumora {

std::wstring OsName(const OsVersion& v) {
  // The Windows 95 line is told apart only by its minor number; any other pair there gives
  // "Other".
  if (!v.nt) {
    if (v.major == 4 && v.minor == 0) return L"Microsoft Windows 95";
    if (v.major == 4 && v.minor == 10) return L"Microsoft Windows 98";
    if (v.major == 4 && v.minor == 90) return L"Microsoft Windows Me";
    return L"Other";
  }
  if (v.major == 4) return L"Microsoft Windows NT 4.0";
  if (v.major == 5 && v.minor == 0) return L"Microsoft Windows 2000";
  if (v.major == 5 && v.minor == 1) return L"Microsoft Windows XP";
  if (v.major == 5 && v.minor == 2) {
    if (v.workstation && v.x64) return L"Microsoft Windows XP Professional x64 Edition";
    return v.serverR2 ? L"Microsoft Windows Server 2003 R2" : L"Microsoft Windows Server 2003";
  }
  if (v.major == 6 && v.minor == 0) {
    return v.workstation ? L"Microsoft Windows Vista" : L"Microsoft Windows Server 2008";
  }
  if (v.major == 6 && v.minor == 1) {
    return v.workstation ? L"Microsoft Windows 7" : L"Microsoft Windows Server 2008 R2";
  }
  if (v.major == 6 && v.minor == 2) {
    return v.workstation ? L"Microsoft Windows 8" : L"Microsoft Windows Server 2012";
  }
  // Server products at 6.3 and 10.0 have no name here and fall through to "Other".
  if (v.major == 6 && v.minor == 3 && v.workstation) return L"Microsoft Windows 8.1";
  if (v.major == 10 && v.minor == 0 && v.workstation) return L"Microsoft Windows 10";
  return L"Other";
}

std::wstring FormatMemoryGiB(uint64_t bytes) {
  constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
  // Rounds up: exactly 8 GiB gives "8.00", one byte more gives "9.00" and zero gives "0.00"; the
  // decimals are always "00".
  const uint64_t whole = bytes / kGiB + (bytes % kGiB != 0 ? 1 : 0);
  return std::to_wstring(whole) + L".00";
}

}  // namespace lumora
