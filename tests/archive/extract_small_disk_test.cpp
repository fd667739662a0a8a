// ExtractArchive onto a disk that fills up (a small tmpfs, natively): no
// item is ever left cut short under its final name, an installed file stays
// as it was until its replacement is whole, and the same call finishes once
// there is room.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "archive_fixtures.h"
#include "extract_archive.h"
#include "file_io.h"
#include "log_capture.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using test::Fixture;
using test::ReadTree;
using test::SourceTree;
using test::TempDir;
using test::Tree;

// A tmpfs of `size` mounted on a fresh folder for the test's lifetime.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    path_ = test::NativePath(dir_.Path()).string();
    const std::string options = "size=" + size;
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      error_ = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (error_.empty()) umount2(path_.c_str(), MNT_DETACH);
  }
  const std::string& Error() const { return error_; }
  const std::wstring& Path() const { return dir_.Path(); }
  bool Resize(const std::string& size) {
    const std::string options = "size=" + size;
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
  }

 private:
  TempDir dir_;
  std::string path_;
  std::string error_;
};

TEST(ExtractSmallDiskTest, FullDiskLeavesNoCutShortFileAndFinishesOnceFreed) {
  SKIP_WITHOUT_FIXTURES();
  SmallDisk disk("1m");  // smaller than bin/calls.bin (2.5 MB) alone
  if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
  const std::wstring out = disk.Path() + L"out/";
  const std::string old = "the installed version\n";
  test::WriteAll(out + L"bin/calls.bin", old);  // replaced only when whole

  test::LogCapture log;
  UnpackProgress progress;
  EXPECT_EQ(ExtractArchive(out, nullptr, &progress, Fixture("lzma")), kExtractFailed);
  EXPECT_EQ(progress.failed_item, L"bin/calls.bin");
  EXPECT_EQ(progress.failure, L"disk full");
  const Tree written = ReadTree(out);
  for (const auto& [name, contents] : written) {
    // Compared whole, reported by size: the contents are megabytes.
    if (name == "bin/calls.bin") {
      EXPECT_TRUE(contents == old) << name << " holds " << contents.value_or("").size() << " bytes";
    } else {
      ASSERT_TRUE(SourceTree().count(name)) << name;  // no ".ztemp" left either
      EXPECT_TRUE(contents == SourceTree().at(name))
          << name << " holds " << contents.value_or("").size() << " bytes";
    }
  }
  EXPECT_EQ(log.Count(L"bin/calls.bin,结果码:2,原因:disk full"), 1);

  ASSERT_TRUE(disk.Resize("32m"));
  EXPECT_EQ(ExtractArchive(out, nullptr, nullptr, Fixture("lzma")), kExtractOk);
  EXPECT_TRUE(ReadTree(out) == SourceTree());
}

}  // namespace
}  // namespace lumora
