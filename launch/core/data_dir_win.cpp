/*
 * Windows adapter for the data-directory choice. It builds the user folder from the system drive
 * letter and the user name, lists fixed drives with their free space in MiB, and probes
 * writability by creating and deleting a file. IsWindowsXpFamily selects the older profile folder
 * name.
 */
#include <windows.h>

#include "data_dir.h"
#include "file_io.h"

namespace lumora {
namespace {

bool IsWindowsXpFamily() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return false;
#pragma GCC diagnostic pop
  // Only versions 5.1 and 5.2 count, so 5.0 and later systems get "Users".
  return info.dwMajorVersion == 5 && (info.dwMinorVersion == 1 || info.dwMinorVersion == 2);
}

class WinDataDirSystem : public DataDirSystem {
 public:
  bool DirectoryExists(const std::wstring& path) override { return lumora::DirectoryExists(path); }

  std::wstring UserDirectory() override {
    wchar_t system_dir[MAX_PATH] = {};
    wchar_t user[256] = {};
    DWORD user_size = 256;
    // On an empty result, ChooseDataDir's user candidate equals the relative path and is skipped.
    if (!GetSystemDirectoryW(system_dir, MAX_PATH) || !GetUserNameW(user, &user_size)) return {};
    // Only the drive letter is kept: "C:\Windows\system32" and user "ann" give "C:\Users\ann\".
    std::wstring dir(1, system_dir[0]);
    dir += IsWindowsXpFamily() ? L":\\Documents and Settings\\" : L":\\Users\\";
    return dir + user + L"\\";
  }

  std::vector<FixedDrive> FixedDrives() override {
    std::vector<FixedDrive> drives;
    wchar_t buffer[512] = {};
    // The buffer holds null-separated roots such as "C:\" ending in an empty string. The loop
    // stops at that empty string or at the reported length.
    const DWORD length = GetLogicalDriveStringsW(511, buffer);
    for (const wchar_t* root = buffer; root < buffer + length && *root; root += wcslen(root) + 1) {
      if (GetDriveTypeW(root) != DRIVE_FIXED) continue;
      ULARGE_INTEGER free_bytes{};
      // The result is ignored: on failure free_bytes stays 0, which makes the drive the least
      // preferred.
      GetDiskFreeSpaceExW(root, &free_bytes, nullptr, nullptr);
      // Integer division rounds down, so 1.5 GiB gives 1536 MiB.
      drives.push_back(FixedDrive{root, free_bytes.QuadPart / (1024 * 1024)});
    }
    return drives;
  }

  bool CanCreateTestFile(const std::wstring& root) override {
    const std::wstring path = root + L"twt_tovy_test.txt";
    // CREATE_ALWAYS overwrites any file of that name already in the root.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    // A failed delete is ignored; only the creation decides the result.
    DeleteFileW(path.c_str());
    return true;
  }

  bool CreateDirectories(const std::wstring& path) override {
    return lumora::CreateDirectories(path);
  }
};

}  // namespace

std::unique_ptr<DataDirSystem> MakeSystemDataDirSystem() {
  return std::make_unique<WinDataDirSystem>();
}

}  // namespace lumora
