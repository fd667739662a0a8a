#include "updater_window_win.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::updater {
namespace {

TEST(UpdaterWindow, OnlyTheExactQuitTextEndsTheUpdater) {
  struct Case {
    std::wstring payload;  // sent as is, so a terminator is part of it or not
    bool quits;
  };
  const Case cases[] = {
      {std::wstring(L"launch_tell_quit") + L'\0', true},
      {L"launch_tell_quit", true},  // no terminator: the length still bounds it
      {std::wstring(L"launch_tell_quit:") + L'\0', false},
      {std::wstring(L"launch_tell_qui") + L'\0', false},
      {std::wstring(L"LAUNCH_TELL_QUIT") + L'\0', false},
      {std::wstring(L"launch_tell_quit") + L'\0' + L"x", true},  // text ends at the terminator
      {L"", false},
  };
  for (const Case& c : cases) {
    COPYDATASTRUCT data{};
    data.cbData = static_cast<DWORD>(c.payload.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(c.payload.data());
    EXPECT_EQ(CopyDataTextEquals(&data, L"launch_tell_quit"), c.quits) << c.payload;
  }
  // A payload cut inside a character, and none at all.
  const wchar_t text[] = L"launch_tell_quit";
  COPYDATASTRUCT odd{0, sizeof text - 3, const_cast<wchar_t*>(text)};
  EXPECT_FALSE(CopyDataTextEquals(&odd, L"launch_tell_quit"));
  COPYDATASTRUCT empty{0, 8, nullptr};
  EXPECT_FALSE(CopyDataTextEquals(&empty, L"launch_tell_quit"));
  EXPECT_FALSE(CopyDataTextEquals(nullptr, L"launch_tell_quit"));
}

}  // namespace
}  // namespace lumora::updater
