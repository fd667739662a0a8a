// libFuzzer target for the client's commands (WM_COPYDATA texts) and the
// rule every requested path passes. Input: UTF-8 command text. Properties,
// beyond not crashing:
// - a command splits into a name ending in its only ":" and the rest, and
//   the two give the text back; a file request's path is a prefix of its
//   argument;
// - a requested path that the rule lets through names, once Windows has
//   read it, exactly the file it spells, inside the resource root: Win32
//   would neither cut it at a NUL, trim a dot or space, climb out, nor map
//   a component to a device. The check below is written independently of
//   the rule.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "canonical_path.h"
#include "client_command.h"
#include "text.h"

namespace {

using namespace lumora;

void Require(bool condition) {
  if (!condition) std::abort();
}

const std::wstring kRoot = L"C:\\Games\\TOVY\\15151\\";

std::wstring Upper(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

// What Win32 makes of one component of a path it opens.
bool WindowsKeepsComponent(const std::wstring& part) {
  if (part.empty() || part == L".") return true;
  std::wstring trimmed = part;
  while (!trimmed.empty() && (trimmed.back() == L'.' || trimmed.back() == L' ')) trimmed.pop_back();
  if (trimmed != part) return false;  // another name, or ".." when nothing is left
  std::wstring base = Upper(part.substr(0, part.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  static const std::vector<std::wstring> kDevices = [] {
    std::vector<std::wstring> names = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* stem : {L"COM", L"LPT"}) {
      for (const wchar_t digit : std::wstring(L"0123456789\u00B9\u00B2\u00B3")) {
        names.push_back(std::wstring(stem) + digit);
      }
    }
    return names;
  }();
  for (const auto& device : kDevices) {
    if (base == device) return false;
  }
  return true;
}

void CheckRequestedPath(const std::wstring& path) {
  const std::wstring relative = RelativeRequestPath(path, kRoot);
  if (!IsSafeRelativePath(relative)) return;  // refused: nothing happens for it
  for (const wchar_t c : relative) Require(c >= 0x20 && c != 0x7F);
  Require(relative.empty() || relative[0] != L'/');
  Require(relative.find(L':') == std::wstring::npos);
  size_t begin = 0;
  while (begin <= relative.size()) {
    size_t end = relative.find(L'/', begin);
    if (end == std::wstring::npos) end = relative.size();
    Require(WindowsKeepsComponent(relative.substr(begin, end - begin)));
    begin = end + 1;
  }
}

class FakeHost final : public ClientCommandHost {
 public:
  bool IsClientActive() override { return false; }
  bool IsWebMode() override { return web_; }
  bool IsFirstRun() override { return true; }
  bool IsNewAccount() override { return true; }
  bool ClientWindowExists() override { return true; }
  std::wstring ConfigValue(const std::wstring&) override { return web_ ? L"true" : L""; }
  int& ConnectionErrorCount() override { return errors_; }
  void SendToClient(const std::wstring&) override {}
  void NotifyPlugin(const std::wstring&) override {}
  void SendStatisticsPoint(int) override {}
  void SendSingleStatisticsPoint(int) override {}
  void ShowStatusMessage(const std::wstring&) override {}
  void RequestFile(const std::wstring& path, bool) override { CheckRequestedPath(path); }
  void ReportFileError(const std::wstring& path, bool) override { CheckRequestedPath(path); }
  void ClearLoginKeyAndPassword() override {}
  void StartSingleLaunch() override {}
  void ShowFromWebMode() override {}
  void MoveClientWindow(int, int, int, int) override {}
  void QuitNow() override {}
  void ReturnUI(bool) override {}
  void SetGamePlaying(bool) override {}
  void ScheduleBrightClient(bool) override {}
  void SetRequestedClientSize(int, int) override {}
  void OnClientEnabled() override {}
  void ScheduleRebind() override {}
  void WebUninit() override {}
  void OpenDebugView() override {}
  void BrightClient(bool) override {}
  void BeginGameLoading() override {}
  void EndGameLoading() override {}
  void SetLoadingStep(double, const std::wstring&) override {}
  void SetGameLoadingValue(double) override {}
  void OnClientHeartbeat() override {}
  void StartHeartbeatSupervision() override {}
  void LeaveWebModeForGood() override {}
  void RedownloadResources() override {}
  void RestartForUpdate(const std::wstring&) override {}
  void SetLeadText(const std::wstring&) override {}
  void RefreshClient(bool) override {}
  void OpenUrlWindow(const std::wstring&, const std::wstring&, int, int) override {}
  void CloseMainWindow() override {}
  void OnRoleCreated() override {}
  void ClearSecondRoleFlag() override {}

  bool web_ = false;
  int errors_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

  const ClientCommand command = SplitClientCommand(text);
  if (command.name.empty()) {
    Require(text.find(L':') == std::wstring::npos);
  } else {
    Require(command.name + command.argument == text);
    Require(command.name.back() == L':' && command.name.find(L':') == command.name.size() - 1);
  }
  const FileRequest request = ParseFileRequest(command.argument);
  Require(command.argument.compare(0, request.path.size(), request.path) == 0);
  CheckRequestedPath(command.argument);

  FakeHost host;
  host.web_ = size % 2 == 1;
  for (int i = 0; i < 8; ++i) DispatchClientCommand(host, text);  // counters move on
  return 0;
}
