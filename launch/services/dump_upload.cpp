/*
 * Reads the dump server settings and uploads crash dumps through a DumpTransport.
 * DumpServerFromSettings replaces the struct's defaults only with usable values.
 * UploadPendingDumps first deletes unfinished dump parts, then walks PendingDumps and passes each
 * file to UploadDump, which builds the remote path from the launcher version and the file name and
 * calls Put. A dump is deleted only after Put reports success, and the summary counts each
 * outcome.
 */
#include "dump_upload.h"

#include "crash_dump_files.h"
#include "file_io.h"
#include "log.h"
#include "parse_integer.h"

namespace lumora {

DumpServer DumpServerFromSettings(const std::function<std::wstring(const std::wstring&)>& setting) {
  DumpServer server;
  server.host = setting(L"dumpserver");
  const std::wstring port = setting(L"dumpport");
  const long long number = ParseInteger(port);
  // A value outside 1..65535 keeps the default port, so "70000" leaves 21.
  if (number > 0 && number < 65536) server.port = static_cast<int>(number);
  const std::wstring user = setting(L"dumpuser");
  if (!user.empty()) server.user = user;
  const std::wstring password = setting(L"dumppassword");
  if (!password.empty()) server.password = password;
  return server;
}

bool UploadDump(DumpTransport& transport, const std::wstring& localPath, int launcherVersion) {
  if (!FileExists(localPath)) {
    LogDebug(L"文件上传失败,file=" + localPath + L",文件不存在");
    return false;
  }
  // Both separators count, so "C:\d\a.dmp" and "d/a.dmp" both give the remote name "a.dmp"; a path
  // with neither separator is used whole.
  const size_t slash = localPath.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? localPath : localPath.substr(slash + 1);
  const bool uploaded = transport.Put(localPath, DumpRemotePath(launcherVersion, name));
  LogDebug(L"文件:" + localPath + (uploaded ? L"上传成功" : L"上传失败"));
  return uploaded;
}

DumpUploadSummary UploadPendingDumps(DumpTransport& transport, const std::wstring& dataDir,
                                     int launcherVersion, const std::atomic<bool>& stop) {
  DumpUploadSummary summary;
  // The crash that was writing these ended the process first: what they
  // hold is no use to anybody.
  for (const std::wstring& part : UnfinishedDumps(dataDir)) RemoveFile(part);
  for (const std::wstring& dump : PendingDumps(dataDir)) {
    // Checked only before each file, so a stop never interrupts a Put already under way.
    if (stop) break;
    if (!UploadDump(transport, dump, launcherVersion)) {
      ++summary.failed;
      continue;
    }
    ++summary.uploaded;
    if (!RemoveFile(dump)) LogError(L"已上传的崩溃转储文件删除失败:" + dump);
  }
  return summary;
}

}  // namespace lumora
