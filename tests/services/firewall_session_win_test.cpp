// The firewall operation against the system's own firewall objects. Wine's
// are stubs that store nothing: the operation must run through them,
// print its lines and come back, every time it is called.
#include "firewall_session_win.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(FirewallSessionTest, RunsThroughTheSystemFirewallAndPrintsItsLines) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(SUCCEEDED(com));
  const std::wstring path = L"C:\\Games\\Lumora\\launch.exe";
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    std::wstring printed;
    const FirewallOutcome outcome = AuthorizeApplicationInFirewall(
        com, path, L"tovylaunch", [&](const std::wstring& line) { printed += line; });
    // Listed already, added now, or refused (no rights): each says so.
    const std::wstring head = L"Authorized application " + path + L" is ";
    ASSERT_TRUE(StartsWith(printed, head)) << ToUtf8(printed);
    switch (outcome) {
      case FirewallOutcome::kAlreadyEnabled:
        EXPECT_EQ(printed, head + L"enabled in the firewall.\n");
        break;
      case FirewallOutcome::kAdded:
        EXPECT_EQ(printed,
                  head + L"disabled in the firewall.\n" + head + L"now enabled in the firewall.\n");
        break;
      case FirewallOutcome::kAddFailed:
        EXPECT_NE(printed.find(L"WindowsFirewallAddApp failed: 0x"), std::wstring::npos);
        break;
      default:
        ADD_FAILURE() << static_cast<int>(outcome) << " " << ToUtf8(printed);
    }
  }
  // Without a display name the add fails the way the allocation would.
  std::wstring printed;
  EXPECT_EQ(AuthorizeApplicationInFirewall(com, L"C:\\Games\\tovy.exe", L"",
                                           [&](const std::wstring& line) { printed += line; }),
            FirewallOutcome::kAddFailed);
  EXPECT_NE(printed.find(L"SysAllocString failed: 0x8007000e\nWindowsFirewallAddApp failed: "
                         L"0x8007000e\n"),
            std::wstring::npos)
      << ToUtf8(printed);
  CoUninitialize();
}

TEST(FirewallSessionTest, WithoutComNothingIsTried) {
  std::wstring printed;
  EXPECT_EQ(
      AuthorizeApplicationInFirewall(static_cast<int32_t>(CO_E_NOTINITIALIZED), L"C:\\x.exe", L"x",
                                     [&](const std::wstring& line) { printed += line; }),
      FirewallOutcome::kNoCom);
  EXPECT_EQ(printed, L"CoInitializeEx failed: 0x800401f0\n");
}

// The default printer writes to the standard output in the OEM code page.
TEST(FirewallSessionTest, LinesGoToStandardOutput) {
  test::TempDir dir;
  const std::wstring file = dir / L"out.txt";
  std::fflush(stdout);
  const int saved = _dup(_fileno(stdout));
  ASSERT_GE(saved, 0);
  const int redirected = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
  ASSERT_GE(redirected, 0);
  _dup2(redirected, _fileno(stdout));
  const std::wstring line =
      L"Authorized application C:\\游戏\\launch.exe is enabled in the firewall.\n";
  PrintFirewallLine(line);
  std::fflush(stdout);
  _dup2(saved, _fileno(stdout));
  _close(redirected);
  _close(saved);
  EXPECT_EQ(test::ReadAll(file), ToOem(line));
}

}  // namespace
}  // namespace lumora
