// democlient.exe: a small stand-in for the game client that the launcher
// starts, hosts and supervises. It takes the launcher's command line, reads
// the launcher's messages from the loopback connection, sends the commands a
// game sends, draws an animated scene in its own window, and writes what it
// saw and did to democlient.log beside itself, for tests to read.
//
// Command line (exactly as the launcher writes it, program name optional):
//   -popupwindow key;pwd;hwnd;ip;port;rectid;localport;launcherversion;servername;pf;os;wb;
//                loginkind;fcm;exts;sign;time;pfkey;isNewAccount;videomemory;version;loginType
// It connects to 127.0.0.1:localport (retrying for 10 s) and sends its
// commands to the window hwnd with WM_COPYDATA.
//
// Scenario: the environment variable LUMORA_DEMO_SCENARIO when it is set and
// not empty, otherwise the file democlient.scenario beside the executable
// (UTF-8), otherwise "normal". Items are separated by white space, ";" or
// line breaks; "#" starts a comment to the end of the line; durations are
// seconds, fractions allowed, counted from the connection to the launcher:
//   normal          enable, show, heartbeats, one scene load (the default)
//   neveractive     connect only: no enable/show, no heartbeats, no scene load
//   crash[=N]       die N s after connecting (default 5), exit code 3
//   crashmode=av    ... by an access violation instead (crashmode=exit: default)
//   noheart[=N]     stop the heartbeats after N s (default 5)
//   heart=N         heartbeat period (default 2)
//   quit[=N]        send "cmd_appquite:" after N s (default 5)
//   request=PATH    ask for PATH after the scene load; wait for its completion
//   missing=PATH    ask for PATH that is not in the version; expect no completion
//   timeout=N       how long to wait for request/missing files (default 60)
//   windowdelay=N   wait N s after the start before creating the window
// Unknown items are logged and ignored; items combine ("crash=3 request=a.bin").
//
// democlient.log: UTF-8, appended, one line per event:
//   YYYY-MM-DD HH:MM:SS.mmm [pid] event
// README.md lists the events.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "channel.h"
#include "client_args.h"
#include "demo_log.h"
#include "launcher_message.h"
#include "scenario.h"
#include "scene.h"

namespace lumora::democlient {
namespace {

constexpr int kConnectMs = 10000;
constexpr int64_t kLauncherCheckMs = 1000;

std::wstring ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size < path.size()) {
      path.resize(size);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size > 0 ? size : 0, L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  }
  return out;
}

bool ReadSmallFile(const std::wstring& path, std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  // A scenario is a few lines; 64 KiB is more than any sensible one.
  while (bytes.size() < 64 * 1024 && ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return true;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class DemoClient final : public ScenarioActions {
 public:
  DemoClient() : folder_(ExecutableFolder()), log_(folder_ + L"democlient.log") {}

  int Run(HINSTANCE instance, int show_command);

  void Send(const std::wstring& command) override;
  void Log(const std::wstring& event) override { log_.Write(event); }
  bool FileExists(const std::wstring& relative_path) override;
  [[noreturn]] void Crash(bool access_violation) override;

 private:
  void ReadArguments();
  Scenario LoadScenario();
  void OnTick();
  void OnChannelEvents();
  void OnLauncherMessage(const std::wstring& text);
  void Leave(int code, const std::wstring& reason);

  std::wstring folder_;
  DemoLog log_;
  ClientArgs args_;
  HWND launcher_ = nullptr;
  bool launcher_seen_ = false;
  int64_t next_launcher_check_ms_ = 0;
  std::unique_ptr<ScenarioRunner> runner_;
  SceneWindow window_;
  SceneStatus status_;
  std::unique_ptr<ClientChannel> channel_;
  bool leaving_ = false;
  int exit_code_ = 0;
};

int DemoClient::Run(HINSTANCE instance, int show_command) {
  log_.Write(L"start folder=" + folder_ + L" show=" + std::to_wstring(show_command));
  ReadArguments();
  Scenario scenario = LoadScenario();
  // A slow client: the launcher is still looking for this window meanwhile.
  if (scenario.window_delay_ms > 0) Sleep(static_cast<DWORD>(scenario.window_delay_ms));
  runner_ = std::make_unique<ScenarioRunner>(std::move(scenario), *this);

  SceneWindow::Callbacks callbacks;
  callbacks.on_tick = [this] { OnTick(); };
  callbacks.on_wake = [this] { OnChannelEvents(); };
  callbacks.on_destroy = [this] {
    if (!leaving_) log_.Write(L"window destroyed");
    leaving_ = true;
  };
  if (!window_.Create(instance, show_command, callbacks)) {
    log_.Write(L"window creation failed " + std::to_wstring(GetLastError()));
    log_.Write(L"exit 1");
    return 1;
  }
  log_.Write(L"window created hwnd=" +
             std::to_wstring(reinterpret_cast<uintptr_t>(window_.hwnd())) + L" visible=" +
             std::to_wstring(IsWindowVisible(window_.hwnd()) ? 1 : 0));

  channel_ = std::make_unique<ClientChannel>(log_, [this] { window_.Wake(); });
  if (args_.local_port) {
    channel_->Start(args_.local_port, kConnectMs);
  } else {
    log_.Write(L"connect skipped no port");
    runner_->Start(static_cast<int64_t>(GetTickCount64()));
  }

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  channel_->Stop();
  log_.Write(L"exit " + std::to_wstring(exit_code_));
  return exit_code_;
}

void DemoClient::ReadArguments() {
  args_ = ParseClientArgs(GetCommandLineW());
  if (!args_.has_switch) {
    log_.Write(L"args no -popupwindow");
  } else if (args_.Complete()) {
    log_.Write(L"args 22 fields ok");
  } else {
    log_.Write(L"args " + std::to_wstring(args_.fields.size()) + L" fields, expected 22");
  }
  log_.Write(L"args " + DescribeClientArgs(args_));
  launcher_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(args_.launcher_window));
  launcher_seen_ = launcher_ && IsWindow(launcher_);
  if (!launcher_seen_) {
    log_.Write(L"launcher window invalid " + std::to_wstring(args_.launcher_window));
  }
}

Scenario DemoClient::LoadScenario() {
  std::wstring text;
  const wchar_t* source = L"default";
  std::wstring value(GetEnvironmentVariableW(L"LUMORA_DEMO_SCENARIO", nullptr, 0), L'\0');
  if (!value.empty()) {
    value.resize(GetEnvironmentVariableW(L"LUMORA_DEMO_SCENARIO", value.data(),
                                         static_cast<DWORD>(value.size())));
  }
  std::string bytes;
  if (!value.empty()) {
    text = value;
    source = L"env";
  } else if (ReadSmallFile(folder_ + L"democlient.scenario", bytes)) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    text = FromUtf8(bytes);
    source = L"file";
  }
  Scenario scenario = ParseScenario(text);
  log_.Write(std::wstring(L"scenario source=") + source + L" " + DescribeScenario(scenario));
  for (const std::wstring& item : scenario.unknown) log_.Write(L"scenario unknown " + item);
  return scenario;
}

void DemoClient::OnTick() {
  const auto now = static_cast<int64_t>(GetTickCount64());
  if (!leaving_) runner_->Tick(now);
  // A launcher that went away without a word leaves no one to stop us.
  if (launcher_seen_ && !leaving_ && now >= next_launcher_check_ms_) {
    next_launcher_check_ms_ = now + kLauncherCheckMs;
    if (!IsWindow(launcher_)) Leave(0, L"launcher window gone");
  }
  window_.SetStatus(status_);
}

void DemoClient::OnChannelEvents() {
  for (ChannelEvent& event : channel_->TakeEvents()) {
    const auto now = static_cast<int64_t>(GetTickCount64());
    switch (event.kind) {
      case ChannelEvent::Kind::kConnected:
        status_.connected = true;
        runner_->Start(now);
        break;
      case ChannelEvent::Kind::kConnectFailed:
        // Play the scenario anyway: the commands go by window message.
        runner_->Start(now);
        break;
      case ChannelEvent::Kind::kMessage:
        OnLauncherMessage(event.text);
        break;
      case ChannelEvent::Kind::kDisconnected:
        // The launcher drops the connection when it gives up on this client.
        status_.connected = false;
        Leave(0, L"leaving after disconnect");
        break;
    }
  }
}

void DemoClient::OnLauncherMessage(const std::wstring& text) {
  const LauncherMessage message = ParseLauncherMessage(text);
  status_.last_message = text;
  switch (message.kind) {
    case LauncherMessage::Kind::kQuit:
      Leave(0, L"quit by launcher " + text);
      return;
    case LauncherMessage::Kind::kHide:
      status_.hidden_by_launcher = message.hidden;
      break;
    case LauncherMessage::Kind::kOnSize:
      status_.launcher_width = message.width;
      status_.launcher_height = message.height;
      break;
    default:
      break;
  }
  if (!leaving_) runner_->OnMessage(message, static_cast<int64_t>(GetTickCount64()));
}

void DemoClient::Leave(int code, const std::wstring& reason) {
  if (leaving_) return;
  log_.Write(reason);
  exit_code_ = code;
  // Closing the window ends the message loop; the reader thread is then
  // stopped and joined before the process ends.
  if (window_.hwnd()) {
    PostMessageW(window_.hwnd(), WM_CLOSE, 0, 0);
  } else {
    PostQuitMessage(code);
  }
  leaving_ = true;
}

void DemoClient::Send(const std::wstring& command) {
  const bool sent = SendCommand(launcher_, window_.hwnd(), command);
  if (sent) ++status_.commands_sent;
  log_.Write((sent ? L"send " : L"send failed ") + command);
}

bool DemoClient::FileExists(const std::wstring& relative_path) {
  std::wstring path = relative_path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // The launcher starts us in its data directory, beside our executable.
  return IsFile(folder_ + path) || IsFile(path);
}

void DemoClient::Crash(bool access_violation) {
  if (access_violation) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Through a volatile address, so the compiler emits a real store.
    volatile uintptr_t address = 0;
    *reinterpret_cast<volatile int*>(address) = 1;
  }
  ExitProcess(3);
}

}  // namespace
}  // namespace lumora::democlient

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  try {
    lumora::democlient::DemoClient client;
    return client.Run(instance, show_command);
  } catch (...) {
    return 2;
  }
}
