// The launcher's own upgrade rules: the version query, its reply, the
// fetch decision, the updater's parameter string, the give-up rule and the
// digest check of the downloaded updater.
#include "self_update.h"

#include <gtest/gtest.h>

#include "text.h"

namespace lumora {
namespace {

// The UI version and the launcher's own number always appear as "uiver" and "exever", even when
// they are empty or zero.
TEST(SelfUpdate, QueryUrlCarriesUiVersionAndOwnNumber) {
  EXPECT_EQ(VersionQueryUrl(L"http://v.example/q.php", L"0.0.0.41", 2210),
            L"http://v.example/q.php?uiver=0.0.0.41&exever=2210");
  EXPECT_EQ(VersionQueryUrl(L"http://h/v", L"", 0), L"http://h/v?uiver=&exever=0");
}

TEST(SelfUpdate, ReplyKeepsGroupsOnlyWhenTheirVersionIsGiven) {
  // Each row holds the reply text, whether it counts as nothing new, and every field expected
  // after parsing. An empty string, "0", "0" with CR LF, and blanks alone all mean nothing new.
  const struct {
    const wchar_t* text;
    bool nothingNew;
    const wchar_t *version, *size, *url, *uver, *usize, *uurl, *sha256;
  } cases[] = {
      {L"", true, L"", L"", L"", L"", L"", L"", L""},
      {L"0", true, L"", L"", L"", L"", L"", L"", L""},
      {L"0\r\n", true, L"", L"", L"", L"", L"", L"", L""},
      {L"  \n", true, L"", L"", L"", L"", L"", L"", L""},
      {L"version=2211,size=300,url=http://h/updater.exe\n", false, L"2211", L"300",
       L"http://h/updater.exe", L"", L"", L"", L""},
      // Only a new UI: the launcher group stays empty.
      {L"uver=ui2,usize=77,uurl=http://h/ui2.res", false, L"", L"", L"", L"ui2", L"77",
       L"http://h/ui2.res", L""},
      // A group whose version is empty is not kept, even with other keys.
      {L"version=,size=5,url=http://h/u,uver=,usize=6,uurl=http://h/r", false, L"", L"", L"", L"",
       L"", L"", L""},
      {L"uver=u,version=9,url=http://a/b?x=1,size=4,sha256=AB", false, L"9", L"4",
       L"http://a/b?x=1", L"u", L"", L"", L"AB"},
      // The first occurrence of a key wins, as in every parameter text.
      {L"version=1,version=2,size=3,url=u", false, L"1", L"3", L"u", L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    const LauncherVersionReply r = ParseVersionReply(c.text);
    EXPECT_EQ(r.nothingNew, c.nothingNew);
    EXPECT_EQ(r.version, c.version);
    EXPECT_EQ(r.size, c.size);
    EXPECT_EQ(r.url, c.url);
    EXPECT_EQ(r.uver, c.uver);
    EXPECT_EQ(r.usize, c.usize);
    EXPECT_EQ(r.uurl, c.uurl);
    EXPECT_EQ(r.sha256, c.sha256);
  }
}

TEST(SelfUpdate, CheckDecision) {
  using R = LauncherCheckResult;
  // The launcher's own number is 2210 for every row, so 2211 is newer and 2210 is the same.
  const LauncherVersionReply newer = ParseVersionReply(L"version=2211,size=10,url=http://h/u.exe");
  const LauncherVersionReply same = ParseVersionReply(L"version=2210,size=10,url=http://h/u.exe");
  // The UI group here carries a new version, but the launcher number equals its own, so the
  // decision is up to date.
  const LauncherVersionReply uiOnly = ParseVersionReply(L"version=2210,uver=ui2,usize=1,uurl=x");
  const LauncherVersionReply none = ParseVersionReply(L"0");
  const LauncherVersionReply noUrl = ParseVersionReply(L"version=2211,size=10");
  // A size of -1 is as unusable as a missing size: a newer version with either one cannot be
  // fetched.
  const LauncherVersionReply badSize = ParseVersionReply(L"version=2211,size=-1,url=http://h/u");
  const LauncherVersionReply noSize = ParseVersionReply(L"version=2211,url=http://h/u");
  const struct {
    const char* name;
    bool web, ignore, after;
    const LauncherVersionReply* reply;
    R result;
  } cases[] = {
      {"newer", false, false, false, &newer, R::kDownload},
      {"same number", false, false, false, &same, R::kUpToDate},
      {"only a new UI", false, false, false, &uiOnly, R::kUpToDate},
      {"nothing new", false, false, false, &none, R::kUpToDate},
      {"web mode never upgrades", true, false, false, &newer, R::kWebMode},
      {"web mode wins over ignoreversion", true, true, false, &newer, R::kWebMode},
      {"ignoreversion", false, true, false, &newer, R::kIgnored},
      // A newer version without an address or a usable size cannot be
      // fetched: the launcher runs unchanged.
      {"no address", false, false, false, &noUrl, R::kNoInformation},
      {"size -1", false, false, false, &badSize, R::kNoInformation},
      {"no size", false, false, false, &noSize, R::kNoInformation},
      // After a server choice: no web-mode or ignoreversion step, and an
      // empty reply is a failure to learn the version.
      {"after choice: newer", true, true, true, &newer, R::kDownload},
      {"after choice: same", false, false, true, &same, R::kUpToDate},
      {"after choice: empty", false, false, true, &none, R::kNoInformation},
      {"after choice: size -1", false, false, true, &badSize, R::kNoInformation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherCheckInput input;
    input.webMode = c.web;
    input.ignoreVersion = c.ignore;
    // Once set, this skips the web-mode and ignoreversion steps and turns a nothing-new reply into
    // a failure to learn the version.
    input.afterServerChoice = c.after;
    input.ownVersion = 2210;
    input.reply = *c.reply;
    EXPECT_EQ(DecideLauncherCheck(input), c.result);
  }
  EXPECT_STREQ(LauncherCheckText(R::kUpToDate), L"微端是最新版,无需更新");
  EXPECT_STREQ(LauncherCheckText(R::kDownload), L"开始下载最新版微端");
  EXPECT_STREQ(LauncherCheckText(R::kNoInformation), L"获取微端最新版信息失败");
  EXPECT_STREQ(LauncherCheckText(R::kWebMode), L"网页版跳过微端自更新检查");
}

TEST(SelfUpdate, UpdaterParameterString) {
  UpdaterLaunch base;
  base.mainWindow = 65794;
  base.launchFolder = L"C:\\Games\\Lumora\\";
  base.commandLine = L"ip=1,key=k,PROCPARA=_p_1";
  // Expected layout: a leading space, then SetupName when it is given, then gamehwnd, then extra,
  // which leaves ",," when empty, then launchFolder. When procpara is non-empty, the raw command
  // line follows unquoted whether or not it is needed. Otherwise, when it is needed,
  // needCmdLineParam=true and a quoted realCmdLine follow.
  const struct {
    const char* name;
    std::wstring setupName, extra, procpara;
    bool need;
    std::wstring expected;
  } cases[] = {
      // Empty extra leaves ",," between the handle and launchFolder.
      {"plain", L"", L"", L"", false, L" gamehwnd=65794,,launchFolder=C:\\Games\\Lumora\\"},
      {"setup name", L"qq", L"", L"", false,
       L" SetupName=qq,gamehwnd=65794,,launchFolder=C:\\Games\\Lumora\\"},
      {"command line needed", L"", L"", L"", true,
       L" gamehwnd=65794,,launchFolder=C:\\Games\\Lumora\\,needCmdLineParam=true,"
       L"realCmdLine=\"ip=1,key=k,PROCPARA=_p_1\""},
      // Under the platform host the raw command line follows unquoted (and
      // the fresh PROCPARA in extra comes first, so it wins).
      {"platform", L"", L"PROCPARA=_p_2", L"_p_1", true,
       L" gamehwnd=65794,PROCPARA=_p_2,launchFolder=C:\\Games\\Lumora\\,"
       L"ip=1,key=k,PROCPARA=_p_1"},
      {"platform refused", L"s", L"", L"_p_1", false,
       L" SetupName=s,gamehwnd=65794,,launchFolder=C:\\Games\\Lumora\\,ip=1,key=k,PROCPARA=_p_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterLaunch launch = base;
    launch.setupName = c.setupName;
    launch.extra = c.extra;
    launch.procpara = c.procpara;
    launch.needCommandLine = c.need;
    EXPECT_EQ(BuildUpdaterParameters(launch), c.expected);
  }
  // The window handle is an unsigned decimal, however large.
  UpdaterLaunch big = base;
  // 4294967294 is 2^32 - 2. The first 20 characters are " gamehwnd=" (10) plus the 10 digits, so
  // no sign or truncation may appear.
  big.mainWindow = 4294967294u;
  EXPECT_EQ(BuildUpdaterParameters(big).substr(0, 20), L" gamehwnd=4294967294");
}

TEST(SelfUpdate, WatchGivesUpAfterMoreThanThreeErrors) {
  using A = SelfUpdateWatchAction;
  // WatchSelfUpdate returns nothing unless both the active flag and the task flag are set. With
  // both set, 0 errors does nothing, 1 to 3 are logged, and 4 or more give up.
  const struct {
    bool active, task;
    int errors;
    A action;
  } cases[] = {
      {true, true, 0, A::kNothing},  {true, true, 1, A::kLogErrors}, {true, true, 3, A::kLogErrors},
      {true, true, 4, A::kGiveUp},   {true, true, 9, A::kGiveUp},    {false, true, 9, A::kNothing},
      {true, false, 9, A::kNothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WatchSelfUpdate(c.active, c.task, c.errors), c.action)
        << c.active << c.task << c.errors;
  }
}

TEST(SelfUpdate, DigestDecidesWhetherTheUpdaterMayStart) {
  using D = UpdaterDigestCheck;
  // The same 64-character hex digest in lower case here and in upper case below.
  const std::string sum = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  const std::wstring upper = L"9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
  const struct {
    const char* name;
    std::wstring expected;
    std::string actual;
    D result;
    // The computed field records whether the digest callback ran, which shows when the file is
    // read at all.
    bool computed;
  } cases[] = {
      {"no digest in the reply", L"", sum, D::kUnverified, false},
      {"match", Widen(sum), sum, D::kMatch, true},
      {"match in other case", upper, sum, D::kMatch, true},
      {"match with a line end", Widen(sum) + L"\r\n", sum, D::kMatch, true},
      {"other file", Widen(sum), std::string(64, '0'), D::kMismatch, true},
      {"file unreadable", Widen(sum), "", D::kMismatch, true},
      {"expected too short", Widen(sum.substr(1)), sum.substr(1), D::kMismatch, false},
      {"expected not hex", L"z" + Widen(sum.substr(1)), "z" + sum.substr(1), D::kMismatch, false},
  };
  // An empty expected digest is unverified and the file is never read. An expected value that is
  // not 64 hex characters is a mismatch, also without reading. Otherwise the digests are compared
  // ignoring case after a trailing CR LF is trimmed, and an empty computed digest, as from an
  // unreadable file, is a mismatch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool computed = false;
    EXPECT_EQ(CheckUpdaterDigest(c.expected,
                                 [&] {
                                   computed = true;
                                   return c.actual;
                                 }),
              c.result);
    EXPECT_EQ(computed, c.computed);
  }
  // With a valid expected digest but no callback to compute one, the result is a mismatch.
  EXPECT_EQ(CheckUpdaterDigest(Widen(sum), nullptr), D::kMismatch);
}

}  // namespace
}  // namespace lumora
