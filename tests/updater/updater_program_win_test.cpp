// updater.exe as a player and the launcher meet it: built with a package
// whose launch.exe is a fake that records its command line, run against a
// window of ours standing in for the old launcher.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "file_io.h"
#include "test_support.h"
#include "text.h"

namespace lumora::test {
namespace {

constexpr DWORD kProgramLimitMs = 90000;  // a hung updater fails the test instead of blocking it

std::wstring BinFile(const wchar_t* name) { return FromUtf8(LUMORA_BIN_DIR) + L"\\" + name; }

// A top-level window standing in for the launcher being replaced: records
// the WM_COPYDATA texts it gets and closes on "updater_tell_launch_quit:",
// as the launcher does.
class OldLauncherWindow {
 public:
  OldLauncherWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = Proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"LumoraTestOldLauncher";
    // When a second OldLauncherWindow is built in the same process, the class is already
    // registered and this call fails, but CreateWindowW still finds the class registered by the
    // first.
    RegisterClassW(&window_class);
    window_ = CreateWindowW(L"LumoraTestOldLauncher", L"old launcher", WS_OVERLAPPEDWINDOW, 0, 0,
                            100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The pointer is attached only after creation, so messages sent during CreateWindowW reach
    // Proc with no user data; the self check in Proc lets those fall through to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~OldLauncherWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
  }

  HWND handle() const { return window_; }
  // Each WM_COPYDATA text in arrival order, without a trailing terminator; a suffix marks one that
  // did not arrive as its text plus exactly one terminator.
  std::vector<std::wstring> texts;

 private:
  // Any WM_COPYDATA, whatever its text, is recorded and then closes the window.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<OldLauncherWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      const wchar_t* text = static_cast<const wchar_t*>(data->lpData);
      // cbData counts bytes, so halving gives UTF-16 units; one trailing zero unit is dropped from
      // the stored text.
      const size_t chars = data->cbData / sizeof(wchar_t);
      // Stored with its terminator, as the launcher's dispatcher expects.
      self->texts.emplace_back(text, chars > 0 && text[chars - 1] == 0 ? chars - 1 : chars);
      // For "updater_tell_launch_quit:" (25 characters) sent with its terminator, cbData is 52 and
      // (25 + 1) * 2 matches; sent without it, cbData is 50, nothing is dropped, and the suffix is
      // added.
      if (data->cbData != (self->texts.back().size() + 1) * sizeof(wchar_t)) {
        self->texts.back() += L" (no terminator)";
      }
      // Posting queues WM_CLOSE for RunProgram's message loop, where DefWindowProcW destroys the
      // window after this handler has returned TRUE to the sender; the test then checks this with
      // IsWindow.
      PostMessageW(window, WM_CLOSE, 0, 0);
      return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
};

// Runs `exe` with `arguments`, serving this thread's windows meanwhile;
// the exit code, or -1 when it did not end in time.
long RunProgram(const std::wstring& exe, const std::wstring& arguments) {
  // The executable path is quoted as the first token and the arguments follow after one space,
  // keeping any leading space of their own.
  std::wstring line = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The Unicode CreateProcessW may modify the command-line buffer, hence the data() of a non-const
  // string rather than a literal.
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start " << ToUtf8(exe) << ": " << GetLastError();
    return -1;
  }
  // Only the process handle is needed, for the wait and the exit code.
  CloseHandle(process.hThread);
  const ULONGLONG start = GetTickCount64();
  long result = -1;
  for (;;) {
    // The remaining wait is recomputed on every pass, so wakes for messages do not extend the
    // total: after 30000 ms spent, the next wait is at most 60000 ms.
    const ULONGLONG spent = GetTickCount64() - start;
    if (spent >= kProgramLimitMs) break;
    // QS_ALLINPUT also ends the wait when a message arrives for this thread. This includes the
    // updater's WM_COPYDATA to OldLauncherWindow, which is delivered only while this thread calls
    // a message function.
    const DWORD wait = MsgWaitForMultipleObjects(
        1, &process.hProcess, FALSE, static_cast<DWORD>(kProgramLimitMs - spent), QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      result = static_cast<long>(code);
      break;
    }
    // PeekMessageW delivers sent messages itself; posted ones such as WM_CLOSE are removed here
    // and dispatched to their window procedure.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  CloseHandle(process.hProcess);
  return result;
}

// The contents of a file another process writes, once it is there.
std::string WaitForFile(const std::wstring& path) {
  // The file is polled every 50 ms because launch.exe, started by the updater, may write it after
  // RunProgram has returned; after kProgramLimitMs the read is attempted anyway.
  const ULONGLONG start = GetTickCount64();
  while (!FileExists(path) && GetTickCount64() - start < kProgramLimitMs) Sleep(50);
  return ReadAll(path);
}

// Only the file names directly in folder, as a set, so the comparison ignores listing order and
// subfolders.
std::set<std::wstring> FileNames(const std::wstring& folder) {
  std::vector<std::wstring> files, folders;
  ListDirectory(folder, &files, &folders);
  return std::set<std::wstring>(files.begin(), files.end());
}

// The updater under a setup file name, as a player downloads it.
std::wstring SetupCopy(const TempDir& temp, const wchar_t* updater) {
  // A fixed setup-style name in the scratch folder; FALSE lets the copy overwrite an existing
  // file.
  const std::wstring copy = temp.Path() + L"tovy_6262.exe";
  EXPECT_TRUE(CopyFileW(BinFile(updater).c_str(), copy.c_str(), FALSE));
  return copy;
}

// Sets an environment variable for the programs this test starts.
class EnvironmentOverride {
 public:
  EnvironmentOverride(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t old[1024];
    // The call returns the length without terminator when the value fits, 0 when the variable is
    // unset or empty, and the needed buffer size when it does not fit; only the first case is
    // remembered.
    const DWORD length = GetEnvironmentVariableW(name, old, 1024);
    had_ = length > 0 && length < 1024;
    if (had_) old_.assign(old, length);
    // RunProgram passes a null environment block, so the started processes inherit this process's
    // variables, including the override.
    SetEnvironmentVariableW(name, value.c_str());
  }
  // A variable that was not remembered is deleted rather than restored.
  ~EnvironmentOverride() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

 private:
  const wchar_t* name_;
  bool had_ = false;
  std::wstring old_;
};

TEST(UpdaterProgram, RunByThePlayerInstallsUnderTheHomePath) {
  TempDir temp;
  const std::wstring updater = SetupCopy(temp, L"updater_with_fake_launcher.exe");
  // The default folder is drive + home path + "\RvGame\tovy_web/6262\":
  // point both into the scratch folder.
  const std::wstring home = temp.Path() + L"home";
  // SystemDrive takes the first two characters and homepath the rest, which needs a drive-letter
  // path: for C:\t\home, SystemDrive is C: and homepath is \t\home.
  ASSERT_EQ(home[1], L':');
  EnvironmentOverride drive(L"SystemDrive", home.substr(0, 2));
  EnvironmentOverride home_path(L"homepath", home.substr(2));

  EXPECT_EQ(RunProgram(updater, L""), 0);
  // The forward slash of tovy_web/6262 is kept, matching the default folder spelled out above.
  const std::wstring folder = home + L"\\RvGame\\tovy_web/6262\\";
  EXPECT_EQ(WaitForFile(folder + L"launch_cmdline.txt"),
            ToUtf8(L"\"" + folder + L"launch.exe\" ,SetupName=6262"));
  // Only the installed files, the log and the fake's record appear in a folder that started empty,
  // with no .rn copies.
  const std::set<std::wstring> expected = {L"launch.exe", L"config.ini", L"version.txt",
                                           L"updater.log", L"launch_cmdline.txt"};
  EXPECT_EQ(FileNames(folder), expected);
}

TEST(UpdaterProgram, ReplacesARunningLauncherInAFolderWithASpaceTwice) {
  TempDir temp;
  const std::wstring updater = SetupCopy(temp, L"updater_with_fake_launcher.exe");
  // A space and non-ASCII characters in the path exercise quoting and UTF-16 handling all the way
  // to launch_cmdline.txt.
  const std::wstring folder = temp.Path() + L"My Game 游戏\\";
  ASSERT_TRUE(CreateDirectories(folder));
  WriteAll(folder + L"launch.exe", "old launcher");
  WriteAll(folder + L"config.ini", "old config");
  const std::string fake_launcher = ReadAll(BinFile(L"fake_launcher.exe"));
  const std::string shipped_config = ReadAll(FromUtf8(LUMORA_UPDATER_CONFIG));
  ASSERT_FALSE(fake_launcher.empty());

  // The second run finds the files of the first, so launch.exe.rn and config.ini.rn then hold the
  // fake launcher and the shipped config that run 1 installed.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Removing the previous run's record makes WaitForFile wait for this run's launch instead of
    // returning the old contents.
    RemoveFile(folder + L"launch_cmdline.txt");
    OldLauncherWindow old_launcher;
    // The window handle goes to the updater as a decimal number in gamehwnd.
    const std::wstring window = std::to_wstring(reinterpret_cast<uintptr_t>(old_launcher.handle()));
    const std::wstring arguments =
        L" SetupName=6262,gamehwnd=" + window + L",,launchFolder=" + folder;
    EXPECT_EQ(RunProgram(updater, arguments), 0);

    // Exactly one text reached the old launcher window, and it was closed as a result.
    EXPECT_EQ(old_launcher.texts, std::vector<std::wstring>{L"updater_tell_launch_quit:"});
    EXPECT_FALSE(IsWindow(old_launcher.handle()));
    EXPECT_EQ(ReadAll(folder + L"launch.exe"), fake_launcher);
    EXPECT_EQ(ReadAll(folder + L"config.ini"), shipped_config);
    EXPECT_EQ(ReadAll(folder + L"version.txt"), LUMORA_LAUNCHER_VERSION);
    EXPECT_EQ(ReadAll(folder + L"launch.exe.rn"), run == 1 ? "old launcher" : fake_launcher);
    EXPECT_EQ(ReadAll(folder + L"config.ini.rn"), run == 1 ? "old config" : shipped_config);
    // The path quoted: the folder holds a space.
    EXPECT_EQ(WaitForFile(folder + L"launch_cmdline.txt"),
              ToUtf8(L"\"" + folder + L"launch.exe\" SetupName=6262,,SetupName=6262"));
    const std::set<std::wstring> expected = {L"launch.exe",        L"launch.exe.rn", L"config.ini",
                                             L"config.ini.rn",     L"version.txt",   L"updater.log",
                                             L"launch_cmdline.txt"};
    EXPECT_EQ(FileNames(folder), expected);
  }
}

TEST(UpdaterProgram, ADamagedPackageLeavesTheOldLauncherWorking) {
  TempDir temp;
  // The same setup name, but with the build whose embedded package is damaged.
  const std::wstring updater = SetupCopy(temp, L"updater_with_damaged_package.exe");
  const std::wstring folder = temp.Path() + L"Old Game\\";
  ASSERT_TRUE(CreateDirectories(folder));
  const std::string old_launcher = ReadAll(BinFile(L"fake_launcher.exe"));
  WriteAll(folder + L"launch.exe", old_launcher);
  WriteAll(folder + L"config.ini", "old config");

  // No OldLauncherWindow is made here; gamehwnd=-1 is passed instead of a handle.
  const std::wstring arguments = L"gamehwnd=-1,launchFolder=" + folder;
  EXPECT_EQ(RunProgram(updater, arguments), 1);  // a failure is not reported as success

  // The existing launch.exe, a copy of the fake, is still started, with the updater's arguments
  // and ,SetupName=6262 appended.
  EXPECT_EQ(WaitForFile(folder + L"launch_cmdline.txt"),
            ToUtf8(L"\"" + folder + L"launch.exe\" " + arguments + L",SetupName=6262"));
  EXPECT_EQ(ReadAll(folder + L"launch.exe"), old_launcher);
  EXPECT_EQ(ReadAll(folder + L"config.ini"), "old config");
  // There is no version.txt and there are no .rn files: the folder keeps what was there, plus the
  // log and the fake's record.
  const std::set<std::wstring> expected = {L"launch.exe", L"config.ini", L"updater.log",
                                           L"launch_cmdline.txt"};
  EXPECT_EQ(FileNames(folder), expected);
  const std::string log = ReadAll(folder + L"updater.log");
  EXPECT_NE(log.find(": data error (damaged package)"), std::string::npos) << log;
}

TEST(UpdaterProgram, PassesTheLaunchersOwnCommandLineThrough) {
  TempDir temp;
  const std::wstring updater = SetupCopy(temp, L"updater_with_fake_launcher.exe");
  // The folder is not created beforehand, so the run has to create it for launch.exe to write its
  // record there.
  const std::wstring folder = temp.Path() + L"新 目录\\";
  const std::wstring real = L"ip=10.0.0.1,port=8001,servername=演示服";
  // The expected command line is real alone: with needCmdLineParam=true, the quoted realCmdLine
  // replaces the arguments and SetupName seen in the other tests.
  const std::wstring arguments = L" gamehwnd=-1,,launchFolder=" + folder +
                                 L",needCmdLineParam=true,realCmdLine=\"" + real + L"\"";
  EXPECT_EQ(RunProgram(updater, arguments), 0);
  EXPECT_EQ(WaitForFile(folder + L"launch_cmdline.txt"),
            ToUtf8(L"\"" + folder + L"launch.exe\" " + real));
}

}  // namespace
}  // namespace lumora::test
