// Whether the start-up fetches the UI package: the folder's state against
// the configured UI version and address.
#include "ui_resource_check.h"

#include <gtest/gtest.h>

#include <string>

#include "file_io.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using test::TempDir;
using test::WriteAll;

// The folder named after uiVersion must hold a version.txt equal to it, after a UTF-8 BOM and a
// trailing CR LF are stripped, for the installed files to be used. Any other state asks for a
// fetch. With no address the fetch is dropped and an error joins both messages with ";". An empty
// uiVersion does nothing and logs nothing. Names that climb or hold a separator are refused before
// any folder is looked at.
TEST(UiResourceCheck, FolderStateDecidesTheFetch) {
  constexpr const wchar_t* kUrl = L"http://cdn/ui.res";
  const struct {
    const char* name;
    const wchar_t* folder;    // made under the launcher folder, or null
    const char* versionFile;  // its version.txt, or null
    const wchar_t* uiVersion;
    const wchar_t* uiUrl;
    UiResourceAction action;
    const wchar_t* log;
    // Whether check.log is reported as an error rather than plain information.
    bool error;
  } cases[] = {
      {"current", L"0.0.0.41", "0.0.0.41", L"0.0.0.41", kUrl, UiResourceAction::kUseInstalled,
       L"ui版本不需要更新", false},
      {"current, with a line break and a BOM", L"0.0.0.41",
       "\xEF\xBB\xBF"
       "0.0.0.41\r\n",
       L"0.0.0.41", kUrl, UiResourceAction::kUseInstalled, L"ui版本不需要更新", false},
      {"older folder", L"0.0.0.41", "0.0.0.40", L"0.0.0.41", kUrl, UiResourceAction::kFetch,
       L"ui版本内容是0.0.0.40,与最新版本不符，需要更新ui资源", false},
      {"folder without version.txt", L"0.0.0.41", nullptr, L"0.0.0.41", kUrl,
       UiResourceAction::kFetch, L"ui版本目录中没有version.txt,需要更新ui资源", false},
      {"no folder", nullptr, nullptr, L"0.0.0.41", kUrl, UiResourceAction::kFetch,
       L"未检测到ui版本目录，需要更新ui资源", false},
      {"another version's folder only", L"0.0.0.40", "0.0.0.40", L"0.0.0.41", kUrl,
       UiResourceAction::kFetch, L"未检测到ui版本目录，需要更新ui资源", false},
      // Nothing to fetch from: the start-up goes on with what is there.
      {"no folder, no address", nullptr, nullptr, L"0.0.0.41", L"", UiResourceAction::kUseInstalled,
       L"未检测到ui版本目录，需要更新ui资源;没有配置uiurl,无法更新ui资源", true},
      {"no UI configured", nullptr, nullptr, L"", kUrl, UiResourceAction::kUseInstalled, L"",
       false},
      {"a version that climbs", nullptr, nullptr, L"..", kUrl, UiResourceAction::kUseInstalled,
       L"uiversion不是有效的目录名,不更新ui资源:..", true},
      {"a version with a separator", nullptr, nullptr, L"a/b", kUrl,
       UiResourceAction::kUseInstalled, L"uiversion不是有效的目录名,不更新ui资源:a/b", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh temporary launcher folder per case, so no case sees the folders of another.
    TempDir launcher;
    if (c.folder) {
      ASSERT_TRUE(CreateDirectories(launcher / c.folder));
      if (c.versionFile) {
        // Written as raw bytes, so the BOM and the CR LF reach the checker unchanged.
        WriteAll(launcher / (std::wstring(c.folder) + L"/version.txt"), c.versionFile);
      }
    }
    // The folder is looked up under the launcher path, so a folder of another version ("another
    // version's folder only") counts as no folder.
    const UiResourceCheck check = CheckUiResourceFolder(launcher.Path(), c.uiVersion, c.uiUrl);
    EXPECT_EQ(check.action, c.action);
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(ToUtf8(check.log), ToUtf8(c.log));
    EXPECT_EQ(check.logIsError, c.error);
  }
}

}  // namespace
}  // namespace lumora
