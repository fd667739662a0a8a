// Stands in for launch.exe in the updater's packages under test: writes the
// command line it was started with, as UTF-8, to "launch_cmdline.txt"
// beside itself and ends. The file appears whole (written under another
// name first), so a test that sees it can read it.
#include <windows.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return 2;
  std::wstring folder(path.data(), length);
  folder.erase(folder.find_last_of(L"\\/") + 1);

  const wchar_t* line = GetCommandLineW();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  std::string text(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), bytes, nullptr, nullptr);

  const std::wstring part = folder + L"launch_cmdline.txt.part";
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != text.size()) return 4;
  const std::wstring final_name = folder + L"launch_cmdline.txt";
  return MoveFileExW(part.c_str(), final_name.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
