// The game client's commands to the launcher: WM_COPYDATA texts of the form
// "name:argument". The name is everything up to and including the first
// ":" and is compared exactly; the argument is the rest.
//
// DispatchClientCommand runs on the main thread. Everything it does to the
// launcher goes through ClientCommandHost, which the application implements
// and tests fake.
#pragma once

#include <string>

namespace lumora {

struct ClientCommand {
  std::wstring name;  // with the colon; empty when the text has none
  std::wstring argument;
};
ClientCommand SplitClientCommand(const std::wstring& text);

// "path" or "path<c>sendback=value": the path is the text before the
// character in front of "sendback=", notify is value == "true".
struct FileRequest {
  std::wstring path;
  bool notify = false;
};
FileRequest ParseFileRequest(const std::wstring& argument);

class ClientCommandHost {
 public:
  virtual ~ClientCommandHost() = default;

  // State the commands read.
  virtual bool IsClientActive() = 0;
  virtual bool IsWebMode() = 0;
  virtual bool IsFirstRun() = 0;
  virtual bool IsNewAccount() = 0;
  virtual bool ClientWindowExists() = 0;
  virtual std::wstring ConfigValue(const std::wstring& name) = 0;
  virtual int& ConnectionErrorCount() = 0;

  // Messages and reports.
  virtual void SendToClient(const std::wstring& text) = 0;
  virtual void NotifyPlugin(const std::wstring& text) = 0;
  virtual void SendStatisticsPoint(int point) = 0;
  // A point the client names itself: sent as it is, outside the milestones.
  virtual void SendSingleStatisticsPoint(int point) = 0;
  virtual void ShowStatusMessage(const std::wstring& text) = 0;

  // Download engine.
  virtual void RequestFile(const std::wstring& path, bool notify) = 0;
  virtual void ReportFileError(const std::wstring& path, bool notify) = 0;

  // Application actions, each the operation of the same name elsewhere.
  virtual void ClearLoginKeyAndPassword() = 0;
  virtual void StartSingleLaunch() = 0;
  virtual void ShowFromWebMode() = 0;  // "show:"
  virtual void MoveClientWindow(int x, int y, int width, int height) = 0;
  virtual void QuitNow() = 0;  // end the message loop
  virtual void ReturnUI(bool restart) = 0;
  virtual void SetGamePlaying(bool playing) = 0;
  virtual void ScheduleBrightClient(bool new_account) = 0;  // stage 11 + timer 16
  virtual void SetRequestedClientSize(int width, int height) = 0;
  virtual void OnClientEnabled() = 0;  // kill timer 9, set the flag
  virtual void ScheduleRebind() = 0;   // timer 10
  virtual void WebUninit() = 0;
  virtual void OpenDebugView() = 0;
  virtual void BrightClient(bool force) = 0;
  virtual void BeginGameLoading() = 0;
  virtual void EndGameLoading() = 0;
  virtual void SetLoadingStep(double value, const std::wstring& text) = 0;
  virtual void SetGameLoadingValue(double value) = 0;
  virtual void OnClientHeartbeat() = 0;
  virtual void StartHeartbeatSupervision() = 0;
  virtual void LeaveWebModeForGood() = 0;
  virtual void RedownloadResources() = 0;
  virtual void RestartForUpdate(const std::wstring& parameter_text) = 0;
  virtual void SetLeadText(const std::wstring& text) = 0;
  virtual void RefreshClient(bool force) = 0;
  virtual void OpenUrlWindow(const std::wstring& title, const std::wstring& url, int width,
                             int height) = 0;
  virtual void CloseMainWindow() = 0;
  virtual void OnRoleCreated() = 0;  // time and both role-created flags
  virtual void ClearSecondRoleFlag() = 0;
};

void DispatchClientCommand(ClientCommandHost& host, const std::wstring& text);

}  // namespace lumora
