/*
 * Checks PrepareLibraryPath against a table: a version naming one plain folder (even "1..2" or
 * empty) yields launcher folder, version and prepare.dll, while dot names, separators or a drive
 * yield an empty string.
 */
#include "prepare_library.h"

#include <gtest/gtest.h>

#include <string>

#include "text.h"

namespace lumora {
namespace {

TEST(PrepareLibraryPath, StaysInsideTheLauncherFolder) {
  struct Case {
    std::wstring version, expected;
  } cases[] = {
      {L"0.0.0.41", L"C:\\game\\0.0.0.41\\prepare.dll"},
      {L"", L"C:\\game\\\\prepare.dll"},
      {L"..", L""},
      {L".", L""},
      {L"..\\..\\Windows", L""},
      {L"a/b", L""},
      {L"C:", L""},
      {L"1..2", L"C:\\game\\1..2\\prepare.dll"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrepareLibraryPath(L"C:\\game\\", c.version), c.expected) << ToUtf8(c.version);
  }
}

}  // namespace
}  // namespace lumora
