/*
 * Tests ConfigStore and the settings read through it: how single lines and whole texts are parsed,
 * lookups where the first definition wins, rewrites that keep comments and order but write every
 * line with CRLF, a lookup made during the first read, the overrides from qdconfig.ini and
 * ologin.ini, and the defaults LoadAppSettings applies. Each store is given a fresh temporary
 * folder as its base.
 */
#include "config_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app_settings.h"
#include "file_io.h"
#include "test_support.h"

namespace lumora {
namespace {

// WriteConfig and ConfigOnDisk deal in raw bytes, so tests can check exact line endings and
// encoding.
class ConfigStoreTest : public ::testing::Test {
 protected:
  void WriteConfig(const std::string& text) { test::WriteAll(dir_ / L"config.ini", text); }
  std::string ConfigOnDisk() { return test::ReadAll(dir_ / L"config.ini"); }

  test::TempDir dir_;
};

TEST(ConfigLine, SplitsAtFirstEqualsWithoutTrimming) {
  struct Case {
    const wchar_t* line;
    const wchar_t* name;
    const wchar_t* value;
    bool plain;
  } cases[] = {
      {L"a=b=c", L"a", L"b=c", false},
      {L" key = v ", L" key ", L" v ", false},
      {L"; a comment", L"; a comment", L"; a comment", true},
      {L"", L"", L"", true},
      {L"=x", L"", L"x", false},
  };
  for (const auto& c : cases) {
    const ConfigEntry entry = ParseConfigLine(c.line);
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.value, c.value) << c.line;
    EXPECT_EQ(entry.plain, c.plain) << c.line;
  }
}

TEST_F(ConfigStoreTest, LookupsFollowTheFileAndFirstDefinitionWins) {
  // CRLF and bare LF endings are mixed; the url value keeps its own '=' because only the first one
  // splits.
  WriteConfig("# settings\r\nuiversion=0.0.0.41\r\ndup=first\r\ndup=second\r\nurl=http://a/?x=1\n");
  ConfigStore store(dir_.Path());
  EXPECT_EQ(store.GetConfigValue(L"uiversion"), L"0.0.0.41");
  EXPECT_EQ(store.GetConfigValue(L"dup"), L"first");
  EXPECT_EQ(store.GetConfigValue(L"url"), L"http://a/?x=1");
  EXPECT_EQ(store.GetConfigValue(L"# settings"), L"");  // plain lines never match
  EXPECT_EQ(store.GetConfigValue(L"UIVERSION"), L"");   // names are case-sensitive
}

// The first lookup reads config.ini; a lookup from another thread meanwhile
// must wait for it, not find the entries still empty. (A long file keeps the
// first read busy while the other thread asks.)
TEST_F(ConfigStoreTest, LookupsDuringTheFirstReadWaitForIt) {
  std::string text;
  // 100000 lines keep the first read busy long enough for the other thread to ask during it, and
  // the wanted key sits last, so a partial read would miss it.
  for (int i = 0; i < 100000; ++i) text += "key" + std::to_string(i) + "=value\r\n";
  WriteConfig(text + "wanted=yes\r\n");
  // Three rounds, each with a new store, because the race may not show up every time.
  for (int round = 0; round < 3; ++round) {
    ConfigStore store(dir_.Path());
    std::atomic<int> ready{0};
    std::wstring seen[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      // Each thread spins until both have started, so the two lookups begin together and one meets
      // the first read while it is under way.
      threads.emplace_back([&, t] {
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        seen[t] = store.GetConfigValue(L"wanted");
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(seen[0], L"yes") << round;
    EXPECT_EQ(seen[1], L"yes") << round;
  }
}

TEST_F(ConfigStoreTest, RewriteKeepsCommentsOrderAndChangesOnlyTheFirstDuplicate) {
  WriteConfig("# comment line\r\n\r\ndup=1\nother=x\ndup=2\n");
  ConfigStore store(dir_.Path());
  ASSERT_TRUE(store.SetConfigValue(L"dup", L"9"));
  // Every line is written back with CRLF, blank and comment lines included, and only the first dup
  // changes.
  EXPECT_EQ(ConfigOnDisk(), "# comment line\r\n\r\ndup=9\r\nother=x\r\ndup=2\r\n");
  ASSERT_TRUE(store.SetConfigValue(L"uiversion", L"0.0.0.42"));
  // A key that is not yet present is appended at the end.
  EXPECT_EQ(ConfigOnDisk(),
            "# comment line\r\n\r\ndup=9\r\nother=x\r\ndup=2\r\nuiversion=0.0.0.42\r\n");
  EXPECT_EQ(store.GetConfigValue(L"uiversion"), L"0.0.0.42");
}

TEST_F(ConfigStoreTest, ChineseValuesStayUtf8WithoutBom) {
  WriteConfig("\xEF\xBB\xBFshortcutname=\xE5\xBE\xAE\xE7\xAB\xAF\r\n");  // 微端, file with a BOM
  ConfigStore store(dir_.Path());
  EXPECT_EQ(store.GetConfigValue(L"shortcutname"), L"\u5FAE\u7AEF");
  ASSERT_TRUE(store.SetConfigValue(L"shortcutname", L"\u6E38\u620F"));  // 游戏
  // The BOM is read past and not written back, so the rewritten file starts with the name.
  EXPECT_EQ(ConfigOnDisk(), "shortcutname=\xE6\xB8\xB8\xE6\x88\x8F\r\n");
}

// The round trip profile_fuzz checks: the name after a doubled BOM used to
// keep a U+FEFF that the rewrite dropped, so the file read back changed.
TEST(ConfigText, ReadsBackAsWrittenEvenAfterADoubledBom) {
  const auto entries = ParseConfigText(
      "\xEF\xBB\xBF\xEF\xBB\xBF"
      "a=b\r\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, L"a");
  // Serializing and parsing again must give the same name, so BOM bytes must not become part of a
  // name on either pass.
  const auto again = ParseConfigText(SerializeConfig(entries));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].name, entries[0].name);
}

TEST_F(ConfigStoreTest, OverridesWinButNothingWithoutConfigIni) {
  test::WriteAll(dir_ / L"qdconfig.ini", "clientname=qd.exe\nclientname=later.exe\n");
  {
    ConfigStore store(dir_.Path());
    // qdconfig.ini alone yields nothing; once config.ini exists, the first of its duplicates wins
    // over config.ini's value.
    EXPECT_EQ(store.GetConfigValue(L"clientname"), L"");  // no config.ini at all
  }
  WriteConfig("clientname=tovy.exe\n");
  ConfigStore store(dir_.Path());
  EXPECT_EQ(store.GetConfigValue(L"clientname"), L"qd.exe");
}

TEST_F(ConfigStoreTest, LoginUrlComesFromForcedThenOloginThenConfig) {
  WriteConfig("loginurl=http://config/\n");
  {
    ConfigStore store(dir_.Path());
    EXPECT_EQ(store.GetConfigValue(L"loginurl"), L"http://config/");
  }
  test::WriteAll(dir_ / L"ologin.ini", "\r\nhttp://second-line/\r\n");
  {
    ConfigStore store(dir_.Path());
    // With ologin.ini present, its first line is the login URL even when empty; the second line is
    // never read and config.ini is no longer consulted.
    EXPECT_EQ(store.GetConfigValue(L"loginurl"), L"");  // empty first line, no fall-through
  }
  test::WriteAll(dir_ / L"ologin.ini", "http://ologin/\r\n");
  ConfigStore store(dir_.Path());
  EXPECT_EQ(store.GetConfigValue(L"loginurl"), L"http://ologin/");
  std::wstring forced = L"http://forced/";
  // The forced source is called on each lookup: a non-empty URL from it wins, and once it returns
  // empty, ologin.ini applies again.
  store.SetForceLoginUrlSource([&] { return forced; });
  EXPECT_EQ(store.GetConfigValue(L"loginurl"), L"http://forced/");
  forced.clear();
  EXPECT_EQ(store.GetConfigValue(L"loginurl"), L"http://ologin/");
}

TEST_F(ConfigStoreTest, FailedRewriteKeepsTheOldFile) {
  WriteConfig("a=1\n");
  ConfigStore store(dir_.Path());
  EXPECT_EQ(store.GetConfigValue(L"a"), L"1");
  // A folder where the new file would go makes the rewrite fail.
  ASSERT_TRUE(CreateDirectories(dir_ / L"config.ini.new\\"));
  EXPECT_FALSE(store.SetConfigValue(L"a", L"2"));
  // Left byte for byte as it was, LF ending included, so nothing of the failed rewrite reached it.
  EXPECT_EQ(ConfigOnDisk(), "a=1\n");
}

TEST_F(ConfigStoreTest, CachedSettingsApplyTheirDefaults) {
  struct Case {
    std::string config;
    int32_t heart;
    int32_t rotation;
    bool stretch;
  } cases[] = {
      {"x=1\n", 20000, 1800000, false},
      {"hearttime=0\nlogtime=0\nstretch=True\n", 20000, 1800000, false},
      {"hearttime=-5\nlogtime=-1\nstretch=true\n", 20000, 1800000, true},
      {"hearttime=15000\nlogtime=60000\n", 15000, 60000, false},
  };
  for (const auto& c : cases) {
    WriteConfig(c.config);
    ConfigStore store(dir_.Path());
    const AppSettings settings = LoadAppSettings(store);
    EXPECT_EQ(settings.heart_time_ms, c.heart) << c.config;
    EXPECT_EQ(settings.log_rotation_ms, c.rotation) << c.config;
    EXPECT_EQ(settings.stretch, c.stretch) << c.config;
  }
}

// A missing or zero client time-out gave a 0 ms timer that killed every
// client as it started; such values now fall back to a minute.
TEST_F(ConfigStoreTest, ClientInitTimeOutNeverFallsToZero) {
  struct Case {
    std::string config;
    int32_t seconds;
    bool defaulted;
  } cases[] = {
      {"x=1\n", 60, true},
      {"max_game_error_time=\n", 60, true},
      {"max_game_error_time=0\n", 60, true},
      {"max_game_error_time=-3\n", 60, true},
      {"max_game_error_time=abc\n", 60, true},
      {"max_game_error_time=99999999999\n", 60, true},
      {"max_game_error_time=3\n", 3, false},
      {"max_game_error_time=120\n", 120, false},
  };
  for (const auto& c : cases) {
    WriteConfig(c.config);
    ConfigStore store(dir_.Path());
    const AppSettings settings = LoadAppSettings(store);
    EXPECT_EQ(settings.max_game_error_time_s, c.seconds) << c.config;
    EXPECT_EQ(settings.max_game_error_time_defaulted, c.defaulted) << c.config;
  }
}

}  // namespace
}  // namespace lumora
