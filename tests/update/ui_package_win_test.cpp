// The UI package decoded over a skin the launcher itself holds open (an
// image GDI+ keeps mapped): the file in use goes aside through the engine's
// deletion and the new one takes its name. Windows only (runs under wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "file_io.h"
#include "resource_deleter.h"
#include "test_support.h"
#include "ui_package.h"

namespace lumora {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

LocalTime FixedTime() { return LocalTime{2024, 3, 7, 9, 41, 5, 18}; }

TEST(UiPackageWinTest, FileInUseIsRenamedAsideAndReplaced) {
  TempDir dir;
  TempDir target;
  ASSERT_TRUE(CreateDirectories(target / L"v"));
  WriteAll(target / L"v\\bg.png", "old image");
  // Shared for reading and deleting, as an image loader holds it; without
  // the rename the new file could not take the name.
  HANDLE held =
      CreateFileW((target / L"v\\bg.png").c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  std::string package;
  ASSERT_TRUE(AppendUiPackageRecord(package, "v/bg.png", "new image"));
  ASSERT_TRUE(AppendUiPackageRecord(package, "v/version.txt", "v"));
  WriteAll(dir / L"v.res", package);
  ResourceDeleter deleter(FixedTime);
  UiDecodeOptions options;
  options.deleteFile = [&deleter](const std::wstring& path) {
    return deleter.DeleteResourceFile(path);
  };
  UiDecodeReport report;
  EXPECT_TRUE(DecodeBinaryFile(dir / L"v.res", target.Path(), options, &report));
  EXPECT_EQ(report.written, 2);
  EXPECT_EQ(ReadAll(target / L"v\\bg.png"), "new image");
  EXPECT_EQ(ReadAll(target / L"v\\version.txt"), "v");
  const std::wstring aside = target / L"v\\bg.png.RenameByOccupy.2024-03-07-09-41-05-018";
  EXPECT_EQ(ReadAll(aside), "old image");
  EXPECT_EQ(deleter.Pending(), std::vector<std::wstring>{aside});

  CloseHandle(held);
  deleter.RunStep();
  EXPECT_FALSE(FileExists(aside));
}

}  // namespace
}  // namespace lumora
