#include "updater_flow.h"

#include "file_io.h"
#include "package_install.h"

namespace lumora::updater {

UpdaterFlow::UpdaterFlow(UpdaterPlatform& platform, UpdaterSetup setup)
    : platform_(platform), setup_(std::move(setup)) {
  args_ = ParseUpdaterArgs(setup_.command_line);
  setup_name_ = SetupNameFromFileName(setup_.own_file_name);
  install_folder_ = ChooseInstallFolder(args_, setup_.default_folder);
}

void UpdaterFlow::Start() {
  // Made even when another folder is given: a first installation started
  // later finds it there.
  CreateDirectories(setup_.default_folder);
  // Not the command line itself: a passed-through one carries the player's
  // login key and password.
  platform_.Log(L"更新程序启动,安装目录:" + install_folder_ + L",旧微端窗口:" +
                (args_.has_launcher_window ? std::to_wstring(args_.launcher_window) : L"无") +
                L",平台连接:" + (args_.procpara.empty() ? L"无" : L"有") + L",透传命令行:" +
                (args_.pass_through ? L"是" : L"否"));
  if (!args_.has_launcher_window || args_.procpara.empty()) {
    Install();
    return;
  }
  if (!platform_.WriteHelperLibrary()) platform_.Log(L"写出ZapnetProcMsgHelper.dll失败");
  // The host hand-over: the helper client connects with the parameter and
  // calls OnHostConnected and OnFreshConnection. Without a connection,
  // install without a fresh parameter rather than wait hidden for an
  // answer that cannot come.
  if (platform_.StartHostClient(args_.procpara)) return;
  platform_.Log(L"无法连接平台,不带新连接参数直接安装");
  Install();
}

void UpdaterFlow::OnHostConnected() {
  quit_after_install_ = false;
  if (install_done_) return;
  platform_.Log(L"已连接平台,请求新连接参数");
  if (!platform_.RequestFreshConnection()) {
    platform_.Log(L"请求新连接参数失败,不带新连接参数直接安装");
    Install();
    return;
  }
  // A host that never answers must not keep the old launcher waiting for
  // ever: the install goes on without a parameter.
  platform_.StartWait(UpdaterWait::kFreshConnection, kFreshConnectionWaitMs);
}

void UpdaterFlow::OnFreshConnection(std::wstring_view parameter) {
  if (install_done_) return;
  fresh_connection_ = L",PROCPARA=" + std::wstring(parameter);
  platform_.Log(L"收到新连接参数");
  Install();
}

void UpdaterFlow::OnFreshConnectionRefused() {
  if (install_done_) return;
  platform_.Log(L"平台拒绝新连接,不带新连接参数直接安装");
  Install();
}

void UpdaterFlow::OnHostLost() {
  if (install_done_) return;
  platform_.Log(L"与平台的连接已断开,不带新连接参数直接安装");
  Install();
}

void UpdaterFlow::OnWaitOver(UpdaterWait wait) {
  switch (wait) {
    case UpdaterWait::kFreshConnection:
      if (install_done_) return;
      platform_.Log(L"平台" + std::to_wstring(kFreshConnectionWaitMs / 1000) +
                    L"秒内没有回复新连接参数,不带新连接参数直接安装");
      Install();
      return;
    case UpdaterWait::kLauncherGoodbye:
      // The new launcher runs (or could not say so); staying hidden for
      // ever helps nobody.
      platform_.Log(L"新微端" + std::to_wstring(kLauncherGoodbyeWaitMs / 1000) +
                    L"秒内没有通知退出,更新程序退出");
      platform_.Quit(0);
      return;
  }
}

void UpdaterFlow::Install() {
  // One installation per run: a second answer from the host changes nothing.
  if (install_done_) return;
  install_done_ = true;

  if (args_.has_launcher_window && args_.launcher_window != 0) {
    platform_.TellLauncherToQuit(args_.launcher_window);
    if (!platform_.WaitForWindowToClose(args_.launcher_window)) {
      platform_.Log(L"等待旧微端窗口关闭超时,继续安装,窗口句柄:" +
                    std::to_wstring(args_.launcher_window));
    }
  }

  bool ok = false;
  std::unique_ptr<ArchiveInput> package = platform_.OpenPackage();
  if (!package) {
    platform_.Log(L"安装失败:无法读取内嵌的安装包");
  } else {
    const InstallOutcome outcome = InstallPackage(*package, install_folder_);
    ok = outcome.ok;
    if (ok) {
      platform_.Log(L"安装完成:" + install_folder_);
    } else {
      platform_.Log(L"安装失败,已恢复原文件:" + outcome.error);
    }
  }

  // After a failure the folder holds what it held before: start that
  // launcher, so the player is never left without one.
  const std::wstring launcher = install_folder_ + kLauncherFileName;
  const std::wstring arguments =
      LauncherArguments(args_, setup_name_, fresh_connection_, setup_.updater_window);
  if (!FileExists(launcher)) {
    platform_.Log(L"安装目录中没有微端,无法启动:" + launcher);
    ok = false;
  } else {
    const std::wstring command_line = LauncherCommandLine(install_folder_, arguments);
    if (platform_.StartProcess(launcher, command_line, install_folder_)) {
      platform_.Log(L"启动微端:" + launcher);
    } else {
      platform_.Log(L"启动微端失败:" + launcher);
      ok = false;
    }
  }
  if (quit_after_install_ || !ok) {
    platform_.Quit(ok ? 0 : 1);
    return;
  }
  platform_.StartWait(UpdaterWait::kLauncherGoodbye, kLauncherGoodbyeWaitMs);
}

}  // namespace lumora::updater
