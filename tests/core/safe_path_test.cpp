/*
 * Pins the verdict of CheckRelativePath on a table of entry names: kNone when the name is
 * accepted, otherwise the single PathFault it reports, so where several rules apply the table
 * settles which one wins. Failure messages pass paths through PrintablePath, so NUL and other
 * control characters show as \xHH escapes. The file also checks that PathFaultText gives non-empty
 * text for each of the seven faults.
 */
#include "safe_path.h"

#include <gtest/gtest.h>

#include <string>

#include "text.h"

namespace lumora {
namespace {

struct PathCase {
  std::wstring path;
  PathFault fault;
};

// Cases with several problems settle precedence. \\?\c:\x has a reserved ? and a drive colon but
// reports kAbsolute. a/.. /b counts as climbing rather than ending in a space. Aux .dat is a
// device name despite the space.
TEST(SafePath, OneRuleForEveryEntry) {
  const PathCase cases[] = {
      {L"", PathFault::kNone},
      {L"ok.txt", PathFault::kNone},
      {L"data/ui/a.png", PathFault::kNone},
      {L"Data\\UI\\A.png", PathFault::kNone},
      {L"./a", PathFault::kNone},
      {L"a..b/c", PathFault::kNone},
      {L".hidden", PathFault::kNone},
      {L"a//b", PathFault::kNone},
      {L"console.txt", PathFault::kNone},  // only the exact names are devices
      {L"com10", PathFault::kNone},
      {L"lpt", PathFault::kNone},
      {L"nul_x.dat", PathFault::kNone},
      {L"\u8D44\u6E90/\u56FE.png", PathFault::kNone},
      // The file system would stop at the NUL and see "ok.txt".
      {std::wstring(L"ok.txt\0junk", 11), PathFault::kControlCharacter},
      {L"a\x01"
       L"b.txt",
       PathFault::kControlCharacter},
      {L"data/a\tb", PathFault::kControlCharacter},
      {L"a\x7F", PathFault::kControlCharacter},
      {L"/etc/passwd", PathFault::kAbsolute},
      {L"\\\\server\\share", PathFault::kAbsolute},
      {L"c:/windows/x.dll", PathFault::kDriveOrStream},
      {L"a.txt:stream", PathFault::kDriveOrStream},
      {L"../x", PathFault::kClimbs},
      {L"a/../../x", PathFault::kClimbs},
      {L"a/.../b", PathFault::kClimbs},
      {L"a/.. /b", PathFault::kClimbs},
      // Windows drops trailing dots and spaces: these alias another name.
      {L"ok.txt.", PathFault::kTrailingDotOrSpace},
      {L"ok.txt ", PathFault::kTrailingDotOrSpace},
      {L"data./a", PathFault::kTrailingDotOrSpace},
      {L"data /a", PathFault::kTrailingDotOrSpace},
      {L"CON", PathFault::kDeviceName},
      {L"con", PathFault::kDeviceName},
      {L"data/nul.txt", PathFault::kDeviceName},
      {L"Aux .dat", PathFault::kDeviceName},
      {L"prn/a", PathFault::kDeviceName},
      {L"COM1", PathFault::kDeviceName},
      {L"lpt9.log", PathFault::kDeviceName},
      {L"com0", PathFault::kDeviceName},
      {L"com\u00B9", PathFault::kDeviceName},
      {L"CONIN$", PathFault::kDeviceName},
      {L"conout$.txt", PathFault::kDeviceName},
      // No Windows name holds these: a list naming one is broken or hostile.
      {L"a<b.txt", PathFault::kReservedCharacter},
      {L"a>b.txt", PathFault::kReservedCharacter},
      {L"say\"hi\".txt", PathFault::kReservedCharacter},
      {L"a|b", PathFault::kReservedCharacter},
      {L"what?.txt", PathFault::kReservedCharacter},
      {L"data/*.png", PathFault::kReservedCharacter},
      {L"da?a/ok.txt", PathFault::kReservedCharacter},
      {L"\\\\?\\c:\\x", PathFault::kAbsolute},
  };
  for (const auto& c : cases) {
    // PrintablePath keeps a NUL in the path from cutting the failure message short.
    EXPECT_EQ(CheckRelativePath(c.path), c.fault) << ToUtf8(PrintablePath(c.path));
  }
}

TEST(SafePath, EveryFaultHasACause) {
  for (const PathFault fault :
       {PathFault::kControlCharacter, PathFault::kAbsolute, PathFault::kDriveOrStream,
        PathFault::kClimbs, PathFault::kTrailingDotOrSpace, PathFault::kDeviceName,
        PathFault::kReservedCharacter}) {
    // PathFaultText must return non-empty text for each fault listed.
    EXPECT_STRNE(PathFaultText(fault), "");
  }
}

TEST(SafePath, PrintablePathShowsControlCharacters) {
  // NUL becomes \x00 and the rest of the string is kept; hex digits are upper case, as \x1F shows.
  EXPECT_EQ(PrintablePath(std::wstring(L"ok.txt\0junk", 11)), L"ok.txt\\x00junk");
  EXPECT_EQ(PrintablePath(L"a\x1F\x7F"
                          L"b"),
            L"a\\x1F\\x7Fb");
  // Characters outside ASCII are left as they are.
  EXPECT_EQ(PrintablePath(L"\u8D44\u6E90.txt"), L"\u8D44\u6E90.txt");
}

}  // namespace
}  // namespace lumora
