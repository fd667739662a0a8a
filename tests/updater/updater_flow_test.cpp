/*
 * Drives UpdaterFlow through a FakePlatform that records each request the flow makes of Windows
 * and serves a fixture package from memory. Each test can then check what was told to quit,
 * installed, started and logged, and the exit code. UpdaterRun owns a temporary folder, the fake,
 * and the setup given to the flow: command line, the updater's own path (its file name yields the
 * setup name), default folder and window 777. Host events reach the flow by calling its On methods
 * directly, from inside StartHostClient or from the test afterwards, and that fixes the order in
 * which the flow sees them.
 */
#include "updater_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_fixtures.h"

namespace lumora::updater::test {
namespace {

// Records what the flow asks of Windows; installs from a fixture package.
class FakePlatform : public UpdaterPlatform {
 public:
  std::wstring package;  // fixture path; empty: no package resource
  // False makes WaitForWindowToClose report that the launcher window stayed open, which drives the
  // timeout path.
  bool window_closes = true;
  // The host connection: whether it comes up (its success reaches the flow
  // inside StartHostClient, as the helper library's synchronous connect
  // does) and whether the request for a fresh parameter goes out.
  bool host_connects = false;
  bool request_sent = true;
  // Set by UpdaterRun::Make once the flow exists, so StartHostClient can call back into it; while
  // it is null no callback happens.
  UpdaterFlow* flow = nullptr;

  // Every record keeps its calls in order, so tests compare whole vectors and a repeated call
  // shows up.
  std::vector<uint32_t> told_to_quit;
  int helper_writes = 0;
  std::vector<std::wstring> host_clients;
  int requests = 0;
  std::vector<UpdaterWait> waits;
  struct Started {
    std::wstring path, command_line, folder;
    std::string launcher_bytes;
  };
  std::vector<Started> started;
  std::vector<int> quits;
  std::vector<std::wstring> log;

  void TellLauncherToQuit(uint32_t window) override { told_to_quit.push_back(window); }
  bool WaitForWindowToClose(uint32_t) override { return window_closes; }
  // The bytes are held in the fake's member rather than in a local, so they outlive this call
  // while the returned input reads them.
  std::unique_ptr<ArchiveInput> OpenPackage() override {
    if (package.empty()) return nullptr;
    bytes_ = ReadAll(package);
    return std::make_unique<MemoryArchiveInput>(bytes_.data(), bytes_.size());
  }
  bool WriteHelperLibrary() override {
    ++helper_writes;
    return true;
  }
  bool StartHostClient(const std::wstring& procpara) override {
    host_clients.push_back(procpara);
    // OnHostConnected runs before StartHostClient returns, so the flow must already be ready for
    // the connection while that call is in progress.
    if (host_connects && flow) flow->OnHostConnected();
    return host_connects;
  }
  bool RequestFreshConnection() override {
    ++requests;
    return request_sent;
  }
  void StartWait(UpdaterWait wait, uint32_t milliseconds) override {
    waits.push_back(wait);
    // Any wait the flow starts must have a nonzero timeout.
    EXPECT_GT(milliseconds, 0u);
  }
  bool StartProcess(const std::wstring& path, const std::wstring& command_line,
                    const std::wstring& folder) override {
    // The launcher's bytes are read at the moment it is started, which shows whether the new or
    // the old launch.exe was in place.
    started.push_back({path, command_line, folder, ReadAll(path)});
    return true;
  }
  void Quit(int exit_code) override { quits.push_back(exit_code); }
  void Log(const std::wstring& line) override { log.push_back(line); }

  // Lets a test check that a piece of text appears in some log line, or that it appears in none.
  bool Logged(const std::wstring& part) const {
    for (const std::wstring& line : log) {
      if (line.find(part) != std::wstring::npos) return true;
    }
    return false;
  }

 private:
  std::string bytes_;
};

struct UpdaterRun {
  TempDir temp;
  FakePlatform platform;
  // Members are initialized in declaration order, so temp exists before these paths are built; the
  // two folders differ, so a test can tell which one the flow used.
  std::wstring default_folder = temp.Path() + L"home/RvGame/tovy_web/6262/";
  std::wstring game_folder = temp.Path() + L"My Game/";

  std::unique_ptr<UpdaterFlow> Make(const std::wstring& command_line,
                                    const std::wstring& own_name = L"tovy_6262.exe") {
    // Make always resets the package to the good release, so a test that wants another package
    // sets it after Make and before Start.
    platform.package = Package("package");
    // The own name "tovy_6262.exe" yields setup 6262; "updater.exe" yields none.
    UpdaterSetup setup{command_line, temp.Path() + own_name, default_folder, 777};
    auto flow = std::make_unique<UpdaterFlow>(platform, setup);
    platform.flow = flow.get();
    return flow;
  }
};

TEST(UpdaterFlow, RunByThePlayerInstallsIntoTheDefaultFolder) {
  UpdaterRun run;
  auto flow = run.Make(L"");
  flow->Start();
  EXPECT_TRUE(run.platform.told_to_quit.empty());
  ASSERT_EQ(run.platform.started.size(), 1u);
  EXPECT_EQ(run.platform.started[0].path, run.default_folder + L"launch.exe");
  EXPECT_EQ(run.platform.started[0].command_line,
            L"\"" + run.default_folder + L"launch.exe\" ,SetupName=6262");
  EXPECT_EQ(run.platform.started[0].launcher_bytes, ReleaseFile("package", "launch.exe"));
  EXPECT_EQ(run.platform.quits, std::vector<int>{0});
}

TEST(UpdaterFlow, HandOverFromTheLauncherWithoutAHost) {
  UpdaterRun run;
  WriteOldInstall(run.game_folder);
  // The command line expected later has two spaces: one after the quoted path, and the prefix's
  // own leading space in " SetupName=6262,", which is followed by ",SetupName=6262".
  auto flow = run.Make(L" SetupName=6262,gamehwnd=4242,,launchFolder=" + run.game_folder);
  flow->Start();
  EXPECT_EQ(run.platform.told_to_quit, std::vector<uint32_t>{4242});
  EXPECT_EQ(run.platform.helper_writes, 0);
  EXPECT_TRUE(DirectoryExists(run.default_folder));  // made even when another folder is given
  EXPECT_EQ(ReadAll(run.game_folder + L"launch.exe.rn"), "old launcher");
  ASSERT_EQ(run.platform.started.size(), 1u);
  EXPECT_EQ(run.platform.started[0].command_line,
            L"\"" + run.game_folder + L"launch.exe\"  SetupName=6262,,SetupName=6262");
  EXPECT_EQ(run.platform.started[0].folder, run.game_folder);
  EXPECT_EQ(run.platform.started[0].launcher_bytes, ReleaseFile("package", "launch.exe"));
  EXPECT_EQ(run.platform.quits, std::vector<int>{0});
}

TEST(UpdaterFlow, PassesTheLaunchersCommandLineThroughWithoutLoggingIt) {
  UpdaterRun run;
  // The pass-through value must reach launch.exe whole, unquoted, while no log line holds any part
  // of it.
  auto flow = run.Make(L" gamehwnd=4242,,launchFolder=" + run.game_folder +
                       L",needCmdLineParam=true,realCmdLine=\"key=player,pwd=secret\"");
  flow->Start();
  ASSERT_EQ(run.platform.started.size(), 1u);
  EXPECT_EQ(run.platform.started[0].command_line,
            L"\"" + run.game_folder + L"launch.exe\" key=player,pwd=secret");
  EXPECT_FALSE(run.platform.Logged(L"secret"));
}

TEST(UpdaterFlow, AWindowThatStaysOpenIsLoggedAndTheInstallGoesOn) {
  UpdaterRun run;
  // The flow logs a line containing the text checked below and installs anyway.
  run.platform.window_closes = false;
  auto flow = run.Make(L"gamehwnd=4242,launchFolder=" + run.game_folder);
  flow->Start();
  EXPECT_TRUE(run.platform.Logged(L"超时"));
  EXPECT_EQ(ReadAll(run.game_folder + L"launch.exe"), ReleaseFile("package", "launch.exe"));
  EXPECT_EQ(run.platform.quits, std::vector<int>{0});
}

TEST(UpdaterFlow, ADamagedPackageStartsTheOldLauncher) {
  UpdaterRun run;
  WriteOldInstall(run.game_folder);
  const Tree before = ReadTree(run.game_folder);
  auto flow = run.Make(L"gamehwnd=4242,launchFolder=" + run.game_folder);
  // Set after Make so the damaged package is the one used: the tree stays unchanged, the old
  // launcher starts, and the exit code is 1.
  run.platform.package = Package("damaged");
  flow->Start();
  EXPECT_EQ(ReadTree(run.game_folder), before);
  ASSERT_EQ(run.platform.started.size(), 1u);
  EXPECT_EQ(run.platform.started[0].launcher_bytes, "old launcher");
  EXPECT_TRUE(run.platform.Logged(L"launch.exe: data error"));
  EXPECT_EQ(run.platform.quits, std::vector<int>{1});  // not reported as success
}

TEST(UpdaterFlow, AFailedFirstInstallStartsNothing) {
  // An empty name leaves the package path empty, so OpenPackage returns null; with no earlier
  // install, both cases start nothing and quit with 1.
  for (const char* package : {"damaged", ""}) {
    UpdaterRun run;
    auto flow = run.Make(L"");
    run.platform.package = *package ? Package(package) : std::wstring();
    flow->Start();
    EXPECT_TRUE(run.platform.started.empty()) << package;
    EXPECT_FALSE(FileExists(run.default_folder + L"launch.exe")) << package;
    EXPECT_EQ(run.platform.quits, std::vector<int>{1}) << package;
  }
}

// Under a host the install waits for the fresh parameter, and every way
// the host can fail to give one ends in an install without it: no
// connection, a request that cannot be sent, a broken connection, silence.
TEST(UpdaterFlow, UnderAHostTheInstallTakesTheFreshParameterOrGoesOnWithout) {
  using Step = void (*)(UpdaterFlow&);
  // waits is the exact sequence of StartWait kinds expected, and then is the host event the test
  // delivers after Start.
  const struct {
    const char* name;
    bool connects;
    bool request_sent;
    Step then;  // what happens after the start; null: nothing
    const wchar_t* fresh;
    bool stays;  // for the new launcher's "launch_tell_quit"
    std::vector<UpdaterWait> waits;
  } cases[] = {
      {"the host answers",
       true,
       true,
       [](UpdaterFlow& flow) { flow.OnFreshConnection(L"C"); },
       L",PROCPARA=C",
       true,
       {UpdaterWait::kFreshConnection, UpdaterWait::kLauncherGoodbye}},
      {"no connection", false, true, nullptr, L"", false, {}},
      {"the request cannot be sent",
       true,
       false,
       nullptr,
       L"",
       true,
       {UpdaterWait::kLauncherGoodbye}},
      {"the connection breaks",
       true,
       true,
       [](UpdaterFlow& flow) { flow.OnHostLost(); },
       L"",
       true,
       {UpdaterWait::kFreshConnection, UpdaterWait::kLauncherGoodbye}},
      {"the host refuses",
       true,
       true,
       [](UpdaterFlow& flow) { flow.OnFreshConnectionRefused(); },
       L"",
       true,
       {UpdaterWait::kFreshConnection, UpdaterWait::kLauncherGoodbye}},
      {"the host stays silent",
       true,
       true,
       [](UpdaterFlow& flow) { flow.OnWaitOver(UpdaterWait::kFreshConnection); },
       L"",
       true,
       {UpdaterWait::kFreshConnection, UpdaterWait::kLauncherGoodbye}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterRun run;
    run.platform.host_connects = c.connects;
    run.platform.request_sent = c.request_sent;
    WriteOldInstall(run.game_folder);
    const std::wstring line = L"gamehwnd=4242,PROCPARA=B,launchFolder=" + run.game_folder;
    // "updater.exe" yields no setup name, so the arguments are only the fresh parameter,
    // updaterHWND and the line as received.
    auto flow = run.Make(line, L"updater.exe");
    flow->Start();
    // The helper library is written once whenever a host parameter is present, whether or not the
    // connection then comes up.
    EXPECT_EQ(run.platform.helper_writes, 1);
    EXPECT_EQ(run.platform.host_clients, std::vector<std::wstring>{L"B"});
    // A fresh connection is requested only after a successful connect.
    EXPECT_EQ(run.platform.requests, c.connects ? 1 : 0);
    if (c.then) {
      // Nothing is touched before the host has had its say.
      EXPECT_FALSE(flow->installed());
      EXPECT_TRUE(run.platform.told_to_quit.empty());
      EXPECT_EQ(ReadAll(run.game_folder + L"launch.exe"), "old launcher");
      c.then(*flow);
    }
    ASSERT_TRUE(flow->installed());
    EXPECT_EQ(run.platform.told_to_quit, std::vector<uint32_t>{4242});
    EXPECT_EQ(ReadAll(run.game_folder + L"launch.exe"), ReleaseFile("package", "launch.exe"));
    ASSERT_EQ(run.platform.started.size(), 1u);
    EXPECT_EQ(run.platform.started[0].command_line,
              L"\"" + run.game_folder + L"launch.exe\" " + c.fresh + L",updaterHWND=777," + line);
    // The kFreshConnection wait starts only when the request went out; kLauncherGoodbye follows
    // the new launcher's start whenever the host connected.
    EXPECT_EQ(run.platform.waits, c.waits);
    if (!c.stays) {
      EXPECT_EQ(run.platform.quits, std::vector<int>{0});
      continue;
    }
    // While the flow waits for the new launcher's goodbye it has not quit yet.
    EXPECT_TRUE(run.platform.quits.empty());

    // Late events change nothing: one install per run.
    flow->OnFreshConnection(L"D");
    flow->OnFreshConnectionRefused();
    flow->OnHostLost();
    flow->OnWaitOver(UpdaterWait::kFreshConnection);
    EXPECT_EQ(run.platform.started.size(), 1u);
    EXPECT_EQ(run.platform.told_to_quit.size(), 1u);
    EXPECT_TRUE(run.platform.quits.empty());
    // A new launcher that never says goodbye does not keep us for ever.
    flow->OnWaitOver(UpdaterWait::kLauncherGoodbye);
    EXPECT_EQ(run.platform.quits, std::vector<int>{0});
  }
}

// A failed install under a host ends the updater at once with the failure:
// the old launcher it starts is not the one that says goodbye.
TEST(UpdaterFlow, AFailedInstallUnderAHostDoesNotWait) {
  UpdaterRun run;
  run.platform.host_connects = true;
  WriteOldInstall(run.game_folder);
  auto flow = run.Make(L"gamehwnd=4242,PROCPARA=B,launchFolder=" + run.game_folder, L"updater.exe");
  // Set after Make, which resets the package, so that the install fails.
  run.platform.package = Package("damaged");
  flow->Start();
  // The install runs only once the fresh parameter arrives. Its failure starts the old launcher
  // and quits with 1 at once, so only the kFreshConnection wait is recorded.
  flow->OnFreshConnection(L"C");
  ASSERT_EQ(run.platform.started.size(), 1u);
  EXPECT_EQ(run.platform.started[0].launcher_bytes, "old launcher");
  EXPECT_EQ(run.platform.quits, std::vector<int>{1});
  EXPECT_EQ(run.platform.waits, std::vector<UpdaterWait>{UpdaterWait::kFreshConnection});
}

}  // namespace
}  // namespace lumora::updater::test
