#include "updater_platform_win.h"

#include <vector>

#include "file_io.h"
#include "memory_archive_input.h"
#include "platform_helper.h"
#include "platform_helper_win.h"
#include "updater_log.h"

namespace lumora::updater {
namespace {

constexpr int kPackageResource = 136;
constexpr int kHelperLibraryResource = 138;
// A hung launcher must not hold the update forever.
constexpr UINT kSendTimeoutMs = 5000;
constexpr DWORD kPollIntervalMs = 100;

HWND AsWindow(uint32_t handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }

// The bytes of a resource of this executable; empty when it is missing.
std::string_view ResourceBytes(HINSTANCE instance, int id, const wchar_t* type) {
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(instance, found);
  const DWORD size = SizeofResource(instance, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return {};
  return std::string_view(static_cast<const char*>(data), size);
}

std::wstring EnvironmentValue(const wchar_t* name) {
  std::vector<wchar_t> buffer(512);
  DWORD length = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  if (length == 0 || length >= buffer.size()) return std::wstring();
  return std::wstring(buffer.data(), length);
}

// The updater's reactions to the host: the connection asks for a fresh
// parameter, and only the answer to that (SC_RESPONSE_NEWCONN, or its
// refusal) matters among the messages.
class UpdaterHostProgram final : public PlatformProgram {
 public:
  explicit UpdaterHostProgram(UpdaterPlatformWin& platform) : platform_(platform) {}
  void SetFlow(UpdaterFlow* flow) { flow_ = flow; }

  void OnConnected() override {
    if (flow_) flow_->OnHostConnected();
  }
  void OnDisconnected() override {
    if (flow_) flow_->OnHostLost();
  }
  void OnMessage(const uint8_t* data, uint32_t length) override {
    const PlatformReaction reaction = UpdaterPlatformReaction(data, length);
    if (reaction.rejected) {
      platform_.Log(reaction.trace);
      return;
    }
    if (reaction.action == PlatformAction::kRestartWith && flow_) {
      flow_->OnFreshConnection(reaction.parameter);
    }
    if (reaction.action == PlatformAction::kRestartRefused && flow_)
      flow_->OnFreshConnectionRefused();
  }

 private:
  UpdaterPlatformWin& platform_;
  UpdaterFlow* flow_ = nullptr;
};

}  // namespace

void UpdaterPlatformWin::TellLauncherToQuit(uint32_t window) {
  static const wchar_t kText[] = L"updater_tell_launch_quit:";
  COPYDATASTRUCT data{};
  data.dwData = 0;
  data.cbData = sizeof kText;  // the terminator included
  data.lpData = const_cast<wchar_t*>(kText);
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(AsWindow(window), WM_COPYDATA, reinterpret_cast<WPARAM>(window_),
                           reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &result)) {
    Log(L"通知旧微端退出失败,错误码:" + std::to_wstring(GetLastError()));
  }
}

bool UpdaterPlatformWin::WaitForWindowToClose(uint32_t window) {
  const ULONGLONG start = GetTickCount64();
  while (IsWindow(AsWindow(window))) {
    if (GetTickCount64() - start >= kLauncherCloseWaitMs) return false;
    // Messages other programs send us are answered meanwhile (a closing
    // launcher or a broadcast must not hang on this window); posted ones
    // wait for the message loop.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollIntervalMs, QS_SENDMESSAGE);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  return true;
}

std::unique_ptr<ArchiveInput> UpdaterPlatformWin::OpenPackage() {
  const std::string_view bytes = ResourceBytes(instance_, kPackageResource, L"ZIP");
  if (bytes.empty()) return nullptr;
  return std::make_unique<MemoryArchiveInput>(bytes.data(), bytes.size());
}

bool UpdaterPlatformWin::WriteHelperLibrary() {
  const std::string_view bytes = ResourceBytes(instance_, kHelperLibraryResource, L"DLL");
  if (bytes.empty()) return false;
  return WriteFileReplacing(DirectoryPart(OwnModulePath()) + L"ZapnetProcMsgHelper.dll", bytes);
}

bool UpdaterPlatformWin::StartHostClient(const std::wstring& procpara) {
  // Lives with the process: the library keeps calling the helper, which
  // keeps calling the program, until the process ends.
  static UpdaterHostProgram* program = new UpdaterHostProgram(*this);
  program->SetFlow(flow_);
  // The library was just written beside us; loaded by name, it is found
  // there first. The connect is synchronous (3 s at most): its success
  // reaches the flow before this returns.
  const bool connected = X5Helper::Instance().Start(procpara, program);
  if (!connected) {
    Log(X5Helper::Instance().LibraryLoaded() ? L"连接平台失败"
                                             : L"加载ZapnetProcMsgHelper.dll失败");
  }
  return connected;
}

bool UpdaterPlatformWin::RequestFreshConnection() {
  return X5Helper::Instance().RequestNewConnection();
}

void UpdaterPlatformWin::StartWait(UpdaterWait wait, uint32_t milliseconds) {
  SetTimer(window_, static_cast<UINT_PTR>(wait), milliseconds, nullptr);
}

void UpdaterPlatformWin::OnTimer(UINT_PTR timer_id) {
  UpdaterWait wait;
  switch (timer_id) {
    case static_cast<UINT_PTR>(UpdaterWait::kFreshConnection):
      wait = UpdaterWait::kFreshConnection;
      break;
    case static_cast<UINT_PTR>(UpdaterWait::kLauncherGoodbye):
      wait = UpdaterWait::kLauncherGoodbye;
      break;
    default:
      return;
  }
  // One-shot: a wait ends once.
  KillTimer(window_, timer_id);
  if (flow_) flow_->OnWaitOver(wait);
}

bool UpdaterPlatformWin::StartProcess(const std::wstring& path, const std::wstring& command_line,
                                      const std::wstring& folder) {
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void UpdaterPlatformWin::Quit(int exit_code) { PostQuitMessage(exit_code); }

void UpdaterPlatformWin::Log(const std::wstring& line) {
  if (!log_path_.empty()) AppendLogLine(log_path_, line);
}

std::wstring OwnModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::wstring();
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring DefaultInstallFolderForUser() {
  std::wstring drive = EnvironmentValue(L"SystemDrive");
  if (drive.empty()) {
    wchar_t windows[MAX_PATH] = L"";
    if (GetSystemWindowsDirectoryW(windows, MAX_PATH) > 0) drive = windows;
  }
  const wchar_t letter = drive.empty() ? L'C' : drive[0];
  return DefaultInstallFolder(letter, EnvironmentValue(L"homepath"));
}

}  // namespace lumora::updater
