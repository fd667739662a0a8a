/*
 * Tests HandleCrash and the crash-restart marker helpers against FakeCrashSystem. The fake returns
 * a preset result from each step and records every call name in order. The table test chooses
 * which step fails and what downloadPower held, then checks several things: the result, how often
 * the dump point, unload and restart occur, and whether all three downloadPower keys were lowered
 * to 1. Other tests check the exact call order, the restart and refusal log lines, and how the
 * crashrestart marker is appended to and parsed from a parameter string.
 */
#include "crash_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "crash_restart.h"
#include "log_capture.h"

namespace lumora {
namespace {

// Records what the steps did, in order.
class FakeCrashSystem : public CrashSystem {
 public:
  // Each of these four flags is the value its matching step returns, so a test makes one step fail
  // by setting its flag to false.
  bool token = true;
  bool dbghelp = true;
  bool writer = true;
  bool dumpWritten = true;
  bool restartedBefore = false;
  std::map<std::wstring, std::wstring> config;
  std::vector<std::string> calls;

  bool OpenToken() override { return Note("token", token); }
  bool LoadDbgHelp() override { return Note("load", dbghelp); }
  bool FindDumpWriter() override { return Note("writer", writer); }
  bool WriteDump() override { return Note("dump", dumpWritten); }
  void ReportDumpPoint() override { calls.push_back("point"); }
  void UnloadDbgHelp() override { calls.push_back("unload"); }
  // operator[] makes an absent name read as empty text and inserts it, so in the "power absent"
  // case HandleCrash sees downloadPower as empty.
  std::wstring ConfigValue(const std::wstring& name) override { return config[name]; }
  void SetConfigValue(const std::wstring& name, const std::wstring& value) override {
    config[name] = value;
    calls.push_back("set");
  }
  bool StartedByCrashRestart() override { return restartedBefore; }
  void Restart() override { calls.push_back("restart"); }

  // Each bool comparison adds 0 or 1, giving how many times the named call was recorded.
  int Count(const std::string& call) const {
    int count = 0;
    for (const std::string& made : calls) count += made == call;
    return count;
  }

 private:
  // The step's name is recorded before its preset result is returned, so failed steps appear in
  // calls too.
  bool Note(const char* call, bool result) {
    calls.push_back(call);
    return result;
  }
};

TEST(HandleCrash, StepsAndResults) {
  struct Case {
    const char* name;
    bool token, dbghelp, writer, dump, restartedBefore;
    const wchar_t* power;  // downloadPower before the crash; null: absent
    int result;
    bool point, configChanged, restart;
  };
  // No token or no dbghelp stops before the dump point and leaves config alone. A failed writer
  // lookup or write still lowers the configuration. It then restarts unless downloadPower was
  // already 1 or the process was itself a crash restart.
  const Case cases[] = {
      // name                      tok   dbg    wr     dump   again  power  res pt     cfg    rst
      {"first crash", true, true, true, true, false, L"5", 1, true, true, true},
      {"power absent", true, true, true, true, false, nullptr, 1, true, true, true},
      {"power already minimum", true, true, true, true, false, L"1", 1, true, true, false},
      {"crash after a restart", true, true, true, true, true, L"5", 1, true, true, false},
      {"no token", false, true, true, true, false, L"5", 0, false, false, false},
      {"no dbghelp", true, false, true, true, false, L"5", 0, false, false, false},
      {"no dump writer", true, true, false, true, false, L"5", 0, false, true, true},
      {"dump not written", true, true, true, false, false, L"5", 0, false, true, true},
      {"not written, minimum", true, true, true, false, false, L"1", 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCrashSystem system;
    system.token = c.token;
    system.dbghelp = c.dbghelp;
    system.writer = c.writer;
    system.dumpWritten = c.dump;
    system.restartedBefore = c.restartedBefore;
    if (c.power) system.config[L"downloadPower"] = c.power;
    // Min and max start at values other than 1, so the check below can tell whether each of the
    // three keys was written.
    system.config[L"min_downloadPower"] = L"2";
    system.config[L"max_downloadPower"] = L"5";

    EXPECT_EQ(HandleCrash(system), c.result);
    EXPECT_EQ(system.Count("point"), c.point ? 1 : 0);
    EXPECT_EQ(system.Count("restart"), c.restart ? 1 : 0);
    // When lowered, each of the three keys must read exactly 1. Otherwise no set call may occur
    // and max must still hold its starting 5.
    if (c.configChanged) {
      for (const wchar_t* key : {L"downloadPower", L"min_downloadPower", L"max_downloadPower"}) {
        EXPECT_EQ(system.config[key], L"1") << key;
      }
    } else {
      EXPECT_EQ(system.Count("set"), 0);
      EXPECT_EQ(system.config[L"max_downloadPower"], L"5");
    }
    // DBGHELP, once loaded, is let go before anything else happens.
    EXPECT_EQ(system.Count("unload"), c.token && c.dbghelp ? 1 : 0);
  }
}

// On a full success with downloadPower 5, the dump point follows the dump and dbghelp is unloaded
// next. The three set calls come after that, and the restart comes last.
TEST(HandleCrash, TheConfigurationIsLoweredBeforeTheRestartAndThePointBeforeBoth) {
  FakeCrashSystem system;
  system.config[L"downloadPower"] = L"5";
  HandleCrash(system);
  const std::vector<std::string> expected = {"token",  "load", "writer", "dump", "point",
                                             "unload", "set",  "set",    "set",  "restart"};
  EXPECT_EQ(system.calls, expected);
}

// One LogCapture spans both runs. The restart line's count staying at 1 shows that the second run,
// marked as a crash restart, did not log it again and logged the refusal instead.
TEST(HandleCrash, LogsTheRestartAndTheRefusalToRestartAgain) {
  test::LogCapture log;
  FakeCrashSystem first;
  first.config[L"downloadPower"] = L"5";
  HandleCrash(first);
  EXPECT_EQ(log.Count(L"--------重启微端"), 1);

  // An override that keeps downloadPower at 5 would restart for ever.
  FakeCrashSystem again;
  again.config[L"downloadPower"] = L"5";
  again.restartedBefore = true;
  HandleCrash(again);
  EXPECT_EQ(log.Count(L"--------重启微端"), 1);
  EXPECT_EQ(log.Count(L"不再重启"), 1);
}

// The marker is appended to the parameters unchanged: id 4242 adds "crashrestart=4242,". The bare
// parameters carry no marker and read as id 0.
TEST(CrashRestart, TheMarkerRidesOnTheParameterString) {
  const std::wstring params = L" ip=1.2.3.4,key=k,autostart=1,canshortcut=true,";
  const std::wstring line = CrashRestartCommandLine(params, 4242);
  EXPECT_EQ(line, params + L"crashrestart=4242,");
  EXPECT_TRUE(StartedByCrashRestart(line));
  EXPECT_EQ(CrashedLauncherId(line), 4242u);
  EXPECT_FALSE(StartedByCrashRestart(params));
  EXPECT_EQ(CrashedLauncherId(params), 0u);
  // A hand-made string without the trailing comma still gets its own token.
  EXPECT_EQ(CrashedLauncherId(CrashRestartCommandLine(L"key=k", 7)), 7u);
}

// Being marked and having a usable id are separate. A marker token whose value is missing, empty,
// negative, non-numeric or above 32 bits still marks the line but yields id 0. The name must be a
// whole token and match case.
TEST(CrashRestart, MarkerValues) {
  struct Case {
    const wchar_t* line;
    bool marked;
    uint32_t id;
  };
  const Case cases[] = {
      {L"crashrestart=12", true, 12},
      {L" crashrestart=12,", true, 12},  // first token after the program's place
      {L"key=a,crashrestart=4294967295,", true, 4294967295u},
      {L"crashrestart=4294967296", true, 0},  // too big for a process id
      {L"crashrestart=", true, 0},
      {L"crashrestart", true, 0},
      {L"crashrestart=-3", true, 0},
      {L"crashrestart=1x", true, 0},
      {L"key=crashrestart=5", false, 0},
      {L"Crashrestart=5", false, 0},
      {L"", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartedByCrashRestart(c.line), c.marked) << c.line;
    EXPECT_EQ(CrashedLauncherId(c.line), c.id) << c.line;
  }
}

// A restart happens only when the stored text is not exactly "1" and the process was not itself
// started by a crash restart. Empty text counts as above the minimum.
TEST(CrashRestart, RestartsOnlyFromAboveTheMinimumAndNeverTwice) {
  EXPECT_TRUE(ShouldRestartAfterCrash(L"5", false));
  EXPECT_TRUE(ShouldRestartAfterCrash(L"", false));
  EXPECT_TRUE(ShouldRestartAfterCrash(L"1.0", false));  // compared as stored text
  EXPECT_FALSE(ShouldRestartAfterCrash(L"1", false));
  EXPECT_FALSE(ShouldRestartAfterCrash(L"5", true));
  EXPECT_FALSE(ShouldRestartAfterCrash(L"1", true));
}

}  // namespace
}  // namespace lumora
