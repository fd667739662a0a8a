// ExtractArchive onto a disk that fills up (natively through the reader,
// under wine through 7zra.dll): no item is ever left cut short under its
// final name, an installed file stays as it was until its replacement is
// whole, the failure names the item and the cause, and the same call
// finishes once there is room.
#include <gtest/gtest.h>

#include <string>

#include "archive_fixtures.h"
#include "extract_archive.h"
#include "file_io.h"
#include "log_capture.h"
#include "small_disk.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using test::Fixture;
using test::ReadTree;
using test::SourceTree;
using test::Tree;

TEST(ExtractSmallDiskTest, FullDiskLeavesNoCutShortFileAndFinishesOnceFreed) {
  SKIP_WITHOUT_FIXTURES();
  test::SmallDisk disk;
  if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
  const std::wstring out = disk.Path() + L"out" + (disk.Path().back() == L'\\' ? L"\\" : L"/");
  const std::string old = "the installed version\n";
  ASSERT_TRUE(CreateDirectories(out + L"bin"));
  test::WriteAll(out + L"bin/calls.bin", old);  // replaced only when whole
  ASSERT_TRUE(disk.Fill(1 << 20));              // less than bin/calls.bin (2.5 MB) alone

  test::LogCapture log;
  UnpackProgress progress;
  EXPECT_EQ(ExtractArchive(out, nullptr, &progress, Fixture("lzma")), kExtractFailed);
  std::wstring item = progress.failed_item;
  for (wchar_t& c : item) c = c == L'\\' ? L'/' : c;  // as the system spells it
  EXPECT_EQ(item, L"bin/calls.bin");
  EXPECT_EQ(progress.failure, L"disk full");
  const Tree written = ReadTree(out);
  for (const auto& [name, contents] : written) {
    // Compared whole, reported by size: the contents are megabytes.
    const size_t size = contents.value_or("").size();
    if (name == "bin/calls.bin") {
      EXPECT_TRUE(contents == old) << name << " holds " << size << " bytes";
    } else {
      ASSERT_TRUE(SourceTree().count(name)) << name;  // no ".ztemp" left either
      EXPECT_TRUE(contents == SourceTree().at(name)) << name << " holds " << size << " bytes";
    }
  }
  EXPECT_EQ(log.Count(L"calls.bin,结果码:2,原因:disk full"), 1);

  disk.Free();
  EXPECT_EQ(ExtractArchive(out, nullptr, nullptr, Fixture("lzma")), kExtractOk);
  EXPECT_TRUE(ReadTree(out) == SourceTree());
}

}  // namespace
}  // namespace lumora
