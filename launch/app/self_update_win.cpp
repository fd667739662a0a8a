#include "self_update_win.h"

#include <windows.h>

#include <bcrypt.h>

#include <memory>
#include <thread>

#include "client_process_win.h"
#include "config_store.h"
#include "data_dir.h"
#include "detached_thread.h"
#include "file_io.h"
#include "http_text.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "launcher_flow_win.h"
#include "log.h"
#include "parse_integer.h"
#include "platform_helper_win.h"
#include "resource_names.h"
#include "self_update.h"
#include "shell_access_win.h"
#include "text.h"
#include "ui_resources_win.h"

namespace lumora {
namespace {

constexpr wchar_t kUpdaterName[] = L"updater.exe";

// The reply kept for the launcher check (main thread).
LauncherVersionReply& KeptReply() {
  static auto* reply = new LauncherVersionReply;
  return *reply;
}

// Any thread: the service's answer, widened as 8-bit text is. No address
// configured, or no answer, is "nothing new".
LauncherVersionReply QueryVersionService(const std::wstring& uiVersion) {
  const std::wstring gtnv = Config().GetConfigValue(L"gtnv");
  if (gtnv.empty()) return {};
  const HttpTextResult answer = FetchHttpText(VersionQueryUrl(gtnv, uiVersion, OwnVersionNumber()));
  if (!answer.ok) {
    LogError(L"请求微端版本信息失败,状态码:" + std::to_wstring(answer.status) + L",错误码:" +
             std::to_wstring(answer.curlCode));
    return {};
  }
  return ParseVersionReply(FromAnsi(answer.body));
}

// The check is over: back to the start-up state, then the login (or the
// login page).
void ContinueLogin() {
  if (App().stage == kStageSelfUpdate || App().stage == kStageSelfDownload) SetStage(kStageInit);
  StartLoginOrShowLoginPage();
}

// A digest check for the updater download (transfer thread).
std::function<bool(const std::wstring&)> UpdaterVerifier(const std::wstring& expected) {
  return [expected](const std::wstring& path) {
    switch (CheckUpdaterDigest(expected, [&path] { return FileSha256Hex(path); })) {
      case UpdaterDigestCheck::kUnverified:
        LogDebug(L"更新程序没有sha256校验值,未经校验");
        return true;
      case UpdaterDigestCheck::kMatch:
        LogDebug(L"更新程序sha256校验通过");
        return true;
      case UpdaterDigestCheck::kMismatch:
        break;
    }
    LogError(L"更新程序sha256校验失败,期望值:" + expected);
    return false;
  };
}

void QueueUpdaterDownload(const LauncherVersionReply& reply) {
  LauncherApp& app = App();
  ShowStatusMessage(L"开始下载最新版微端");
  LogDebug(L"开始下载最新版微端");
  // Always a fresh copy: neither an old program nor a partial file of
  // another version may be taken for the new one.
  const std::wstring root = GetDataDir();
  RemoveFile(root + kUpdaterName);
  RemoveFile(root + PartialName(kUpdaterName, 0));
  SetStage(kStageSelfDownload);
  if (app.update) {
    app.update->FetchUpdater(reply.url, ParseInteger(reply.size), UpdaterVerifier(reply.sha256));
  }
}

void ActOnCheck(LauncherCheckResult result, const LauncherVersionReply& reply) {
  const std::wstring text = LauncherCheckText(result);
  switch (result) {
    case LauncherCheckResult::kDownload:
      QueueUpdaterDownload(reply);
      return;
    case LauncherCheckResult::kNoInformation:
      LogError(text);
      break;
    case LauncherCheckResult::kIgnored:
      break;
    default:
      LogDebug(text);
      break;
  }
  ContinueLogin();
}

}  // namespace

void StartVersionCheck() {
  const std::wstring ui_version = App().settings.ui_version;
  StartDetachedThread([ui_version] {
    LauncherVersionReply reply = QueryVersionService(ui_version);
    PostToMain([reply = std::move(reply)] {
      LauncherApp& app = App();
      KeptReply() = reply;
      if (!reply.uver.empty()) {
        app.settings.ui_version = reply.uver;
        app.settings.ui_size = ParseInteger(reply.usize);
        app.settings.ui_url = reply.uurl;
      }
      CheckUiResources([] {
        // The skin is up: the desktop shortcut gets its icon from the UI folder.
        MakeDesktopShortcut(false);
        // The interface is set up: the engine's tick slows down.
        App().engine_timer_ms = 500;
        SetTimer(App().main_window, kTimerEngine, 500, nullptr);
        LauncherCheck();
      });
    });
  });
}

void LauncherCheck() {
  const LauncherApp& app = App();
  LauncherCheckInput input;
  input.webMode = app.params.webMode == 1;
  input.ignoreVersion = Config().GetConfigValue(L"ignoreversion") == L"true";
  input.ownVersion = OwnVersionNumber();
  input.reply = KeptReply();
  if (!input.webMode) SetStage(kStageSelfUpdate);
  ActOnCheck(DecideLauncherCheck(input), input.reply);
}

void LauncherCheckAfterServerChoice() {
  const std::wstring ui_version = App().settings.ui_version;
  StartDetachedThread([ui_version] {
    LauncherVersionReply reply = QueryVersionService(ui_version);
    PostToMain([reply = std::move(reply)] {
      KeptReply() = reply;
      LauncherCheckInput input;
      input.afterServerChoice = true;
      input.ownVersion = OwnVersionNumber();
      input.reply = reply;
      LogDebug(L"选择服务器后开始检测微端是否是最新版");
      const LauncherCheckResult result = DecideLauncherCheck(input);
      if (result == LauncherCheckResult::kDownload) {
        LogDebug(L"有新版本!检测到微端有新版本，正在更新");
        ShowStatusMessage(L"检测到微端有新版本，正在更新");
      }
      ActOnCheck(result, reply);
    });
  });
}

void SelfUpdateWatch() {
  LauncherApp& app = App();
  if (!app.update) return;
  static int logged_errors = 0;
  const int errors = app.update->UpdaterErrors();
  switch (WatchSelfUpdate(true, errors >= 0, errors)) {
    case SelfUpdateWatchAction::kNothing:
      logged_errors = 0;
      return;
    case SelfUpdateWatchAction::kLogErrors:
      // Once per new failure, not on every tick.
      if (errors != logged_errors) {
        LogError(L"下载更新程序失败,错误次数:" + std::to_wstring(errors));
        logged_errors = errors;
      }
      return;
    case SelfUpdateWatchAction::kGiveUp:
      break;
  }
  logged_errors = 0;
  LogError(L"错误次数超过最大尝试次数,放弃自更新");
  app.update->AbandonUpdater();
  ShowStatusMessage(L"获取微端最新版信息失败");
  LogError(L"获取微端最新版信息失败");
  ContinueLogin();
}

void HandOverToUpdater() {
  const LauncherApp& app = App();
  if (app.params.PROCPARA.empty()) {
    StartUpdater(true, L"");
    return;
  }
  // Under the platform host the host hands out the updater's connection;
  // its answer starts the updater (platform_client_win.cpp).
  if (!X5Helper::Instance().RequestNewConnection()) {
    // No answer can come: staying in the download stage would leave the
    // player in front of a screen that never moves on.
    LogError(L"pipe is not connected");
    ContinueLogin();
  }
}

void StartUpdater(bool closeSelf, const std::wstring& extra) {
  const LauncherApp& app = App();
  UpdaterLaunch launch;
  launch.setupName = app.params.SetupName;
  launch.mainWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(app.main_window));
  launch.extra = extra;
  launch.launchFolder = LauncherDirectory();
  launch.procpara = app.params.PROCPARA;
  launch.needCommandLine = app.params.NeedCommandLine;
  launch.commandLine = app.params.commandLine;
  const std::wstring parameters = BuildUpdaterParameters(launch);
  const std::wstring root = GetDataDir();
  const std::wstring program = root + kUpdaterName;
  LogDebug(L"启动更新包,自动退出");
  LogDebug(L"更新程序参数:" + parameters);
  // The window search waits seconds at a time: off the main thread, which
  // must keep answering (the updater tells it to quit by a sent message).
  StartDetachedThread([program, parameters, root, closeSelf] {
    HWND window = nullptr;
    HANDLE process = StartProcessAndFindWindow(program, parameters, root, &window);
    if (!process) {
      PostToMain([] {
        LogError(L"启动更新程序失败,继续运行");
        if (App().stage == kStageSelfDownload) ContinueLogin();
      });
      return;
    }
    CloseHandle(process);
    if (closeSelf) PostToMain([] { SendMessageW(App().main_window, WM_CLOSE, 0, 0); });
  });
}

std::string FileSha256Hex(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string result;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
      BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[64 * 1024]);
    bool ok = true;
    DWORD read = 0;
    while (ok) {
      if (!ReadFile(file, buffer.get(), 64 * 1024, &read, nullptr)) {
        ok = false;
        break;
      }
      if (read == 0) break;
      ok = BCryptHashData(hash, buffer.get(), read, 0) == 0;
    }
    unsigned char digest[32] = {};
    if (ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0) {
      static const char kHex[] = "0123456789abcdef";
      for (unsigned char byte : digest) {
        result += kHex[byte >> 4];
        result += kHex[byte & 15];
      }
    }
  }
  if (hash) BCryptDestroyHash(hash);
  if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  CloseHandle(file);
  return result;
}

}  // namespace lumora
