/*
 * Decides from the folder's version.txt whether the UI package must be fetched, and returns the
 * action together with a log line. VersionFileText normalises the file's bytes, so a BOM or a
 * trailing line break does not count as a different version.
 */
#include "ui_resource_check.h"

#include "file_io.h"
#include "safe_path.h"
#include "text.h"

namespace lumora {
namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

UiResourceCheck Fetch(std::wstring log) {
  return {UiResourceAction::kFetch, std::move(log), false};
}

}  // namespace

std::wstring VersionFileText(const std::string& bytes) {
  std::string_view text = bytes;
  // For example, a BOM followed by "2.1\r\n" gives "2.1"; only space, tab, CR and LF are trimmed.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::wstring wide = FromUtf8(text);
  size_t begin = 0;
  while (begin < wide.size() && IsSpace(wide[begin])) ++begin;
  size_t end = wide.size();
  while (end > begin && IsSpace(wide[end - 1])) --end;
  return wide.substr(begin, end - begin);
}

UiResourceCheck CheckUiResourceFolder(const std::wstring& launcherDir,
                                      const std::wstring& uiVersion, const std::wstring& uiUrl) {
  // With no uiversion the default result is returned: use what is installed, with no log line.
  if (uiVersion.empty()) return {};
  // A name with a separator, or one that CheckRelativePath faults, is never used as a folder.
  if (uiVersion.find_first_of(L"\\/") != std::wstring::npos ||
      CheckRelativePath(uiVersion) != PathFault::kNone) {
    return {UiResourceAction::kUseInstalled,
            L"uiversion不是有效的目录名,不更新ui资源:" + PrintablePath(uiVersion), true};
  }
  const std::wstring dir = launcherDir + uiVersion + L"\\";
  UiResourceCheck check;
  if (DirectoryExists(dir)) {
    std::string bytes;
    if (FileExists(dir + L"version.txt") && ReadFileBytes(dir + L"version.txt", bytes)) {
      const std::wstring text = VersionFileText(bytes);
      if (text == uiVersion) return {UiResourceAction::kUseInstalled, L"ui版本不需要更新", false};
      check = Fetch(L"ui版本内容是" + text + L",与最新版本不符，需要更新ui资源");
    } else {
      check = Fetch(L"ui版本目录中没有version.txt,需要更新ui资源");
    }
  } else {
    check = Fetch(L"未检测到ui版本目录，需要更新ui资源");
  }
  // The log keeps the reason for fetching, adds why no fetch is possible, and is marked as an
  // error.
  if (uiUrl.empty()) {
    return {UiResourceAction::kUseInstalled, check.log + L";没有配置uiurl,无法更新ui资源", true};
  }
  return check;
}

}  // namespace lumora
