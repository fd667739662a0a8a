// The launcher's own upgrade, as pure rules: the version query's address and
// reply, whether to fetch a new updater, the updater's parameter string, the
// give-up rule for its download and the digest check of the downloaded
// program. The Win32 half (app/self_update_win.cpp) fetches, queues and
// starts; everything it decides comes from here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lumora {

// gtnv + "?uiver=" + uiversion + "&exever=" + own version number (decimal).
std::wstring VersionQueryUrl(const std::wstring& gtnv, const std::wstring& uiVersion,
                             int ownVersion);

// The version service's reply: one line of "key=value" pairs separated by
// ",". An empty reply or "0" means nothing is new.
struct LauncherVersionReply {
  bool nothingNew = true;
  // Kept only when "version" is non-empty.
  std::wstring version, size, url;
  // Kept only when "uver" is non-empty: the new uiversion, uisize, uiurl.
  std::wstring uver, usize, uurl;
  // The updater program's SHA-256 (hex); empty when the reply has none.
  std::wstring sha256;
};

// `text` is the reply already widened; a trailing line end and surrounding
// blanks are ignored.
LauncherVersionReply ParseVersionReply(const std::wstring& text);

enum class LauncherCheckResult {
  kWebMode,        // "网页版跳过微端自更新检查": the plug-in owns upgrades
  kIgnored,        // config "ignoreversion" is "true"
  kUpToDate,       // "微端是最新版,无需更新" (also when nothing is new)
  kNoInformation,  // "获取微端最新版信息失败": a version without address or size
  kDownload,       // "开始下载最新版微端"
};

struct LauncherCheckInput {
  bool webMode = false;
  bool ignoreVersion = false;
  // The check after a server choice skips the web-mode and ignoreversion
  // steps (the page only runs outside web mode, and only when
  // ignoreversion is off).
  bool afterServerChoice = false;
  int ownVersion = 0;
  LauncherVersionReply reply;
};

LauncherCheckResult DecideLauncherCheck(const LauncherCheckInput& input);

// The log / status text of a result ("" for kIgnored).
const wchar_t* LauncherCheckText(LauncherCheckResult result);

// Everything the updater's parameter string is made of.
struct UpdaterLaunch {
  std::wstring setupName;
  uint32_t mainWindow = 0;
  std::wstring extra;  // "PROCPARA=<fresh parameter>" or empty
  std::wstring launchFolder;
  std::wstring procpara;  // the launcher's own PROCPARA
  bool needCommandLine = false;
  std::wstring commandLine;  // the launcher's raw command line
};

// " [SetupName=S,]gamehwnd=H,EXTRA,launchFolder=F" followed by ",COMMANDLINE"
// when a PROCPARA was given, else by
// ",needCmdLineParam=true,realCmdLine=\"COMMANDLINE\"" when the command
// line is needed. Nothing is quoted or escaped beyond that.
std::wstring BuildUpdaterParameters(const UpdaterLaunch& launch);

enum class SelfUpdateWatchAction {
  kNothing,    // no self-update download, or no error yet
  kLogErrors,  // 1 to 3 errors: the count is logged
  kGiveUp,     // more than 3: "错误次数超过最大尝试次数,放弃自更新"
};

constexpr int kMaxUpdaterErrors = 3;

SelfUpdateWatchAction WatchSelfUpdate(bool downloadActive, bool taskExists, int errorCount);

enum class UpdaterDigestCheck {
  kUnverified,  // the reply carried no digest: started as before, logged
  kMatch,
  kMismatch,  // a failed download: never started
};

// True for 64 hexadecimal digits (either case).
bool IsSha256Hex(const std::wstring& text);

// Compares the reply's digest with the downloaded file's. `fileDigestHex`
// is called only when a digest is expected; it returns the file's SHA-256
// in hex, or "" when the file could not be read (a mismatch). A malformed
// expected digest is a mismatch too: an updater that cannot be checked as
// announced is not run.
UpdaterDigestCheck CheckUpdaterDigest(const std::wstring& expectedHex,
                                      const std::function<std::string()>& fileDigestHex);

}  // namespace lumora
