// The engine's file deletion against files Windows holds: opened by a
// process, and mapped as a loaded library. Windows only (runs under wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "file_io.h"
#include "log_capture.h"
#include "resource_deleter.h"
#include "test_support.h"

namespace lumora {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

LocalTime FixedTime() { return LocalTime{2024, 3, 7, 9, 41, 5, 18}; }
const wchar_t kStamp[] = L".RenameByOccupy.2024-03-07-09-41-05-018";

class HeldFile {
 public:
  HeldFile(const std::wstring& path, DWORD share)
      : handle_(
            CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldFile() { Close(); }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// A reader that lets others delete (most programs that read resources):
// the file goes aside at once, the new version can take its name, and the
// old one disappears when the reader lets go.
TEST(ResourceDeleterWinTest, FileOpenForReadingIsRenamedAsideAndDeletedLater) {
  TempDir dir;
  ResourceDeleter deleter(FixedTime);
  WriteAll(dir / L"data.pak", "old");
  HeldFile reader(dir / L"data.pak", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(reader.ok());

  EXPECT_TRUE(deleter.DeleteResourceFile(dir / L"data.pak"));
  WriteAll(dir / L"data.pak", "new");
  EXPECT_EQ(ReadAll(dir / L"data.pak"), "new");
  const std::wstring aside = dir / (L"data.pak" + std::wstring(kStamp));
  EXPECT_EQ(deleter.Pending(), std::vector<std::wstring>{aside});

  deleter.RunStep();
  reader.Close();
  EXPECT_FALSE(FileExists(aside));
}

// A loaded library can be renamed but not deleted: the renamed file waits
// on the list, is tried again later, and goes once the library is freed.
TEST(ResourceDeleterWinTest, FileInUseIsRetriedUntilItCanBeDeleted) {
  TempDir dir;
  test::LogCapture log;
  ResourceDeleter deleter(FixedTime);
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring library = dir / L"client.dll";
  ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), library.c_str(), FALSE));
  HMODULE module = LoadLibraryW(library.c_str());
  ASSERT_NE(module, nullptr);

  EXPECT_TRUE(deleter.DeleteResourceFile(library));
  EXPECT_FALSE(FileExists(library));
  const std::wstring aside = library + kStamp;
  ASSERT_TRUE(FileExists(aside));

  auto now = ResourceDeleter::Clock::now();
  for (int i = 0; i < 3; ++i) {
    deleter.RunStep(now);
    now += std::chrono::minutes(2);
  }
  EXPECT_TRUE(FileExists(aside));
  EXPECT_EQ(deleter.Pending(), std::vector<std::wstring>{aside});
  EXPECT_EQ(log.Count(L"文件删除失败:" + aside), 1);  // logged once, not per try

  FreeLibrary(module);
  now += std::chrono::minutes(2);
  deleter.RunStep(now);
  EXPECT_FALSE(FileExists(aside));
  EXPECT_TRUE(deleter.Pending().empty());
}

// A holder that shares nothing blocks even the rename: a direct delete is
// tried, fails too, and the caller is told.
TEST(ResourceDeleterWinTest, FileHeldWithoutSharingCannotBeReplaced) {
  TempDir dir;
  test::LogCapture log;
  ResourceDeleter deleter(FixedTime);
  WriteAll(dir / L"locked.pak", "old");
  HeldFile holder(dir / L"locked.pak", FILE_SHARE_READ);
  ASSERT_TRUE(holder.ok());

  EXPECT_FALSE(deleter.DeleteResourceFile(dir / L"locked.pak"));
  EXPECT_EQ(ReadAll(dir / L"locked.pak"), "old");
  EXPECT_TRUE(deleter.Pending().empty());
  EXPECT_EQ(log.Count(L"CTool::DeleteFile中重命名文件失败:" + dir / L"locked.pak" +
                      L",尝试直接删除文件。删除失败"),
            1);

  holder.Close();
  EXPECT_TRUE(deleter.DeleteResourceFile(dir / L"locked.pak"));
}

}  // namespace
}  // namespace lumora
