/*
 * Turns the launcher's self-upgrade decisions into pure functions that keep no state between
 * calls. A reply line is trimmed and split into a LauncherVersionReply. DecideLauncherCheck reads
 * that reply, through LauncherCheckInput, together with the mode flags, and LauncherCheckText
 * supplies the message for its result. The remaining functions build the updater's argument
 * string, map a download error count to an action, and compare an expected SHA-256 with the
 * downloaded file's digest.
 */
#include "self_update.h"

#include <cwctype>

#include "launch_params.h"
#include "parse_integer.h"

namespace lumora {
namespace {

// Strips blanks from both ends; an all-blank string becomes empty, e.g. "  0\r\n" gives "0".
std::wstring Trim(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A size the engine can expect: digits only (the engine treats 0 as
// unknown, so "0" is allowed).
bool UsableSize(const std::wstring& size) {
  // A missing size field arrives as empty and is unusable.
  if (size.empty()) return false;
  for (wchar_t c : size) {
    // Plain ASCII digits only: "-1", "+5" or "12 " are all refused.
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// Returns -1 for a non-hex character, so one call both validates and compares regardless of case
// ('a' and 'A' both give 10).
int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

std::wstring VersionQueryUrl(const std::wstring& gtnv, const std::wstring& uiVersion,
                             int ownVersion) {
  // Nothing is escaped; gtnv "G", uiVersion "1.2" and own version 7 give "G?uiver=1.2&exever=7".
  return gtnv + L"?uiver=" + uiVersion + L"&exever=" + std::to_wstring(ownVersion);
}

LauncherVersionReply ParseVersionReply(const std::wstring& text) {
  LauncherVersionReply reply;
  // Static files and scripts alike end their one line with a line end.
  const std::wstring line = Trim(text);
  // Both the empty reply and "0" keep nothingNew true with every field empty.
  if (line.empty() || line == L"0") return reply;
  // Any other line clears nothingNew, even one without a version, which DecideLauncherCheck then
  // treats as nothing new.
  reply.nothingNew = false;
  const std::wstring delimiter = L",";
  // Each call looks the key up in the whole trimmed line again.
  const auto value = [&](const wchar_t* key) { return GetParamValue(line, key, delimiter); };
  // size and url are read only alongside a version, so a url without a version stays empty.
  if (!value(L"version").empty()) {
    reply.version = value(L"version");
    reply.size = value(L"size");
    reply.url = value(L"url");
  }
  if (!value(L"uver").empty()) {
    reply.uver = value(L"uver");
    reply.usize = value(L"usize");
    reply.uurl = value(L"uurl");
  }
  // Read whether or not either group was present.
  reply.sha256 = value(L"sha256");
  return reply;
}

LauncherCheckResult DecideLauncherCheck(const LauncherCheckInput& input) {
  // Web mode wins when both flags are set.
  if (!input.afterServerChoice) {
    if (input.webMode) return LauncherCheckResult::kWebMode;
    if (input.ignoreVersion) return LauncherCheckResult::kIgnored;
  }
  const LauncherVersionReply& reply = input.reply;
  // Nothing new (no reply, "0", or only a UI version): the launcher is
  // current. Comparing our number with an absent version would fetch an
  // updater from an empty address.
  if (reply.version.empty()) {
    // The same empty version is reported as up to date on the first check but as missing
    // information after a server choice.
    return input.afterServerChoice ? LauncherCheckResult::kNoInformation
                                   : LauncherCheckResult::kUpToDate;
  }
  // A decimal string comparison: own version 7 matches "7" but not "07", which goes on to the
  // checks below.
  if (reply.version == std::to_wstring(input.ownVersion)) return LauncherCheckResult::kUpToDate;
  if (reply.url.empty() || reply.url == L"-1" || !UsableSize(reply.size) ||
      reply.version == L"-1") {
    return LauncherCheckResult::kNoInformation;
  }
  return LauncherCheckResult::kDownload;
}

// Every enumerator has a case; the final return covers only values outside the enum.
const wchar_t* LauncherCheckText(LauncherCheckResult result) {
  switch (result) {
    case LauncherCheckResult::kWebMode:
      return L"网页版跳过微端自更新检查";
    case LauncherCheckResult::kIgnored:
      return L"";
    case LauncherCheckResult::kUpToDate:
      return L"微端是最新版,无需更新";
    case LauncherCheckResult::kNoInformation:
      return L"获取微端最新版信息失败";
    case LauncherCheckResult::kDownload:
      return L"开始下载最新版微端";
  }
  return L"";
}

std::wstring BuildUpdaterParameters(const UpdaterLaunch& launch) {
  std::wstring text = L" ";
  if (!launch.setupName.empty()) text += L"SetupName=" + launch.setupName + L",";
  // extra sits between two commas even when empty: mainWindow 5, extra "" and folder "F" give "
  // gamehwnd=5,,launchFolder=F".
  text += L"gamehwnd=" + std::to_wstring(launch.mainWindow) + L"," + launch.extra +
          L",launchFolder=" + launch.launchFolder;
  // A PROCPARA takes precedence over needCommandLine, and the command line is then appended bare.
  if (!launch.procpara.empty()) {
    text += L"," + launch.commandLine;
  } else if (launch.needCommandLine) {
    text += L",needCmdLineParam=true,realCmdLine=\"" + launch.commandLine + L"\"";
  }
  return text;
}

SelfUpdateWatchAction WatchSelfUpdate(bool downloadActive, bool taskExists, int errorCount) {
  // No download, no task, or a count of zero or less all mean nothing to do.
  if (!downloadActive || !taskExists || errorCount <= 0) return SelfUpdateWatchAction::kNothing;
  // 3 errors are still logged; the 4th gives up.
  if (errorCount > kMaxUpdaterErrors) return SelfUpdateWatchAction::kGiveUp;
  return SelfUpdateWatchAction::kLogErrors;
}

bool IsSha256Hex(const std::wstring& text) {
  if (text.size() != 64) return false;
  for (wchar_t c : text) {
    if (HexValue(c) < 0) return false;
  }
  return true;
}

UpdaterDigestCheck CheckUpdaterDigest(const std::wstring& expectedHex,
                                      const std::function<std::string()>& fileDigestHex) {
  // Only the expected side is trimmed; a digest returned with blanks cannot match.
  const std::wstring expected = Trim(expectedHex);
  if (expected.empty()) return UpdaterDigestCheck::kUnverified;
  // An expected digest with no way to hash the file counts as a mismatch, not as unverified.
  if (!IsSha256Hex(expected) || !fileDigestHex) return UpdaterDigestCheck::kMismatch;
  const std::string actual = fileDigestHex();
  // An unreadable file returns "", whose length 0 is never 64.
  if (actual.size() != expected.size()) return UpdaterDigestCheck::kMismatch;
  for (size_t i = 0; i < actual.size(); ++i) {
    // Compares nibble values, so case does not matter; a non-hex character in the file's digest
    // gives -1, which no valid expected digit equals.
    if (HexValue(static_cast<unsigned char>(actual[i])) != HexValue(expected[i])) {
      return UpdaterDigestCheck::kMismatch;
    }
  }
  return UpdaterDigestCheck::kMatch;
}

}  // namespace lumora
