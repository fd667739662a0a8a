/*
 * Tests two formatting helpers: OsName, which maps an OsVersion to a fixed Windows product name or
 * "Other", and FormatMemoryGiB, which turns a byte count into whole gibibytes printed with two
 * decimals.
 */
#include "hardware_facts.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Each known product needs an exact major.minor pair, and on 5.2 and later also the workstation,
// R2 and x64 flags. Any pair or flag mix outside the table gives "Other", such as 3.51 outside NT,
// 6.3 as a server, or 11.0.
TEST(OsNameTest, VersionTable) {
  struct Case {
    OsVersion version;
    const wchar_t* name;
  };
  // Builds an NT version: the first field is true and the flags default to workstation, not R2,
  // not x64. The cases outside NT set only the first three fields.
  auto nt = [](uint32_t major, uint32_t minor, bool workstation = true, bool r2 = false,
               bool x64 = false) { return OsVersion{true, major, minor, workstation, r2, x64}; };
  const Case cases[] = {
      {{false, 4, 0}, L"Microsoft Windows 95"},
      {{false, 4, 10}, L"Microsoft Windows 98"},
      {{false, 4, 90}, L"Microsoft Windows Me"},
      {{false, 3, 51}, L"Other"},
      {nt(4, 0), L"Microsoft Windows NT 4.0"},
      {nt(5, 0), L"Microsoft Windows 2000"},
      {nt(5, 1), L"Microsoft Windows XP"},
      {nt(5, 2, true, false, true), L"Microsoft Windows XP Professional x64 Edition"},
      {nt(5, 2, false), L"Microsoft Windows Server 2003"},
      {nt(5, 2, false, true), L"Microsoft Windows Server 2003 R2"},
      {nt(6, 0), L"Microsoft Windows Vista"},
      {nt(6, 0, false), L"Microsoft Windows Server 2008"},
      {nt(6, 1), L"Microsoft Windows 7"},
      {nt(6, 1, false), L"Microsoft Windows Server 2008 R2"},
      {nt(6, 2), L"Microsoft Windows 8"},
      {nt(6, 2, false), L"Microsoft Windows Server 2012"},
      {nt(6, 3), L"Microsoft Windows 8.1"},
      {nt(10, 0), L"Microsoft Windows 10"},
      {nt(6, 3, false), L"Other"},
      {nt(10, 0, false), L"Other"},
      {nt(11, 0), L"Other"},
  };
  for (const Case& c : cases) {
    // Names the failing case by its major.minor pair.
    SCOPED_TRACE(testing::Message() << c.version.major << "." << c.version.minor);
    EXPECT_EQ(OsName(c.version), c.name);
  }
}

TEST(FormatMemoryTest, RoundsUpToWholeGibibytes) {
  constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
  const struct {
    uint64_t bytes;
    const wchar_t* text;
  } cases[] = {
      {0, L"0.00"},
      {1, L"1.00"},
      {kGiB, L"1.00"},
      {kGiB + 1, L"2.00"},
      {kGiB * 76 / 10, L"8.00"},  // 7.6 GiB
      {8 * kGiB, L"8.00"},
      {64 * kGiB - 4096, L"64.00"},  // beyond 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMemoryGiB(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace lumora
