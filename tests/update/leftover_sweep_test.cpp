// Renamed-aside files left by an earlier run are swept at the next start.
#include "leftover_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "file_io.h"
#include "resource_names.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using test::TempDir;
using test::WriteAll;

// Three leftovers are built with OccupiedName at three folder depths, and four files must survive.
// Two of those are the exact paths the leftovers were derived from, one differs only by a ".qz"
// suffix, and one is unrelated, so a match on the base name alone would delete too much.
TEST(LeftoverSweep, DeletesEveryRenamedAsideFileAndNothingElse) {
  TempDir root;
  const std::vector<std::wstring> leftovers = {
      OccupiedName(root / L"tovy.exe", L"20261213101010"),
      OccupiedName(root / L"data/ui/a.png", L"20261213101011"),
      OccupiedName(root / L"data/scene/deep/b.txt", L"20261213101012"),
  };
  const std::vector<std::wstring> kept = {root / L"tovy.exe", root / L"data/ui/a.png",
                                          root / L"data/scene/deep/b.txt.qz", root / L"oldver.t"};
  for (const auto& path : leftovers) {
    ASSERT_TRUE(CreateDirectories(DirectoryPart(path)));
    WriteAll(path, "old");
  }
  for (const auto& path : kept) {
    ASSERT_TRUE(CreateDirectories(DirectoryPart(path)));
    WriteAll(path, "keep");
  }

  // The limit of 100 is above the three leftovers, so all are found; the limit of 2 caps the list
  // at two entries.
  std::vector<std::wstring> found = FindOccupiedLeftovers(root.Path(), 100);
  EXPECT_EQ(found.size(), leftovers.size());
  EXPECT_EQ(FindOccupiedLeftovers(root.Path(), 2).size(), 2u);
  // A stop flag that is already set before the search makes it return an empty list.
  std::atomic<bool> stopped{true};
  EXPECT_TRUE(FindOccupiedLeftovers(root.Path(), 100, &stopped).empty());

  // The sweep returns how many files it removed, three here.
  EXPECT_EQ(SweepOccupiedLeftovers(root.Path()), leftovers.size());
  for (const auto& path : leftovers) EXPECT_FALSE(FileExists(path)) << ToUtf8(path);
  for (const auto& path : kept) EXPECT_TRUE(FileExists(path)) << ToUtf8(path);
  // A second start finds nothing left.
  EXPECT_EQ(SweepOccupiedLeftovers(root.Path()), 0u);
}

// A root folder that does not exist yields an empty list and a count of zero, not a failure.
TEST(LeftoverSweep, MissingRootIsNotAnError) {
  TempDir root;
  EXPECT_TRUE(FindOccupiedLeftovers(root / L"absent/", 10).empty());
  EXPECT_EQ(SweepOccupiedLeftovers(root / L"absent/"), 0u);
}

}  // namespace
}  // namespace lumora
