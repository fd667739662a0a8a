// Runs on Windows (wine) only: loads the test libraries built beside this
// executable, copied into place as "<launcher dir><ui version>\prepare.dll".
#include "prepare_library.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "file_io.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

// Every test installs into this version folder and passes the same version to ApplyPrepareLibrary,
// so the library is found.
constexpr wchar_t kUiVersion[] = L"0.0.0.41";

// A null module makes GetModuleFileNameW report the running executable, beside which the test
// libraries are built.
std::wstring ExecutableDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return DirectoryPart(path);
}

// A launcher folder holding the given test library as prepare.dll.
void InstallLibrary(const test::TempDir& launcher, const wchar_t* variant) {
  ASSERT_TRUE(CreateDirectories(launcher / kUiVersion));
  const std::wstring source = ExecutableDir() + variant + L".dll";
  const std::string bytes = test::ReadAll(source);
  ASSERT_FALSE(bytes.empty()) << "missing " << ToUtf8(source);
  test::WriteAll(launcher / (std::wstring(kUiVersion) + L"\\prepare.dll"), bytes);
}

// GetModuleHandleW matches the full path, so a hit after ApplyPrepareLibrary returns means the
// library stayed loaded.
bool Loaded(const test::TempDir& launcher) {
  const std::wstring path = launcher / (std::wstring(kUiVersion) + L"\\prepare.dll");
  return GetModuleHandleW(path.c_str()) != nullptr;
}

// With no prepare.dll, the command line comes back unchanged and the flag is not set.
TEST(PrepareLibrary, AbsentLibraryLeavesEverythingAlone) {
  test::TempDir launcher;
  bool need = false;
  EXPECT_EQ(ApplyPrepareLibrary(launcher.Path(), kUiVersion, L"ip=1", &need), L"ip=1");
  EXPECT_FALSE(need);
}

// A file that cannot be loaded as a library is treated like an absent one.
TEST(PrepareLibrary, UnloadableFileIsSkipped) {
  test::TempDir launcher;
  ASSERT_TRUE(CreateDirectories(launcher / kUiVersion));
  test::WriteAll(launcher / (std::wstring(kUiVersion) + L"\\prepare.dll"), "not a library");
  bool need = false;
  EXPECT_EQ(ApplyPrepareLibrary(launcher.Path(), kUiVersion, L"ip=1", &need), L"ip=1");
  EXPECT_FALSE(need);
}

// The full variant rewrites the line (wide characters pass through) and sets the flag; a null from
// PrepareCommand keeps the input; a missing export leaves its part untouched.
TEST(PrepareLibrary, VariantsOfTheExports) {
  struct Case {
    const wchar_t* variant;
    std::wstring input, expected;
    bool need;
  } cases[] = {
      {L"prepare_test_full", L"ip=1,\u4E00\u533A", L"ip=9.9.9.9,prepared=ip=1,\u4E00\u533A", true},
      {L"prepare_test_full", L"return-null", L"return-null", true},
      {L"prepare_test_prepare_only", L"ip=1", L"ip=9.9.9.9,prepared=ip=1", false},
      {L"prepare_test_flag_only", L"ip=1", L"ip=1", true},
  };
  for (const auto& c : cases) {
    test::TempDir launcher;
    InstallLibrary(launcher, c.variant);
    bool need = false;
    EXPECT_EQ(ApplyPrepareLibrary(launcher.Path(), kUiVersion, c.input, &need), c.expected)
        << ToUtf8(c.variant);
    EXPECT_EQ(need, c.need) << ToUtf8(c.variant);
    // Every variant must be unloaded again before ApplyPrepareLibrary returns.
    EXPECT_FALSE(Loaded(launcher)) << "library still loaded: " << ToUtf8(c.variant);
  }
}

TEST(PrepareLibrary, MissingFlagExportKeepsTheFlag) {
  test::TempDir launcher;
  InstallLibrary(launcher, L"prepare_test_prepare_only");
  // Starting at true shows that a missing NeedCommandLine leaves the flag as it was instead of
  // clearing it.
  bool need = true;
  ApplyPrepareLibrary(launcher.Path(), kUiVersion, L"x", &need);
  EXPECT_TRUE(need);
}

TEST(PrepareLibrary, VersionThatLeavesTheFolderIsRefused) {
  test::TempDir launcher;
  InstallLibrary(launcher, L"prepare_test_full");
  // The library exists at launcher\0.0.0.41\prepare.dll, reachable from a
  // sibling folder only by climbing out of it.
  ASSERT_TRUE(CreateDirectories(launcher / L"sub\\"));
  const std::wstring sub = launcher / L"sub\\";
  bool need = false;
  // The version climbs from sub back to the real library; it is refused, so nothing loads and the
  // input returns unchanged.
  EXPECT_EQ(ApplyPrepareLibrary(sub, L"..\\0.0.0.41", L"ip=1", &need), L"ip=1");
  EXPECT_FALSE(need);
}

}  // namespace
}  // namespace lumora
