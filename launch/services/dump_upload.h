// Uploading crash dumps to the operator's dump server by FTP (passive,
// binary), into "pavex/dump/<launcher version>/<file name>".
//
// Dumps are uploaded by a launcher that runs, never by the one that
// crashed: each dump left in the data directory is uploaded and deleted
// only once the server has it; a dump whose upload fails stays for the
// next start.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace lumora {

// The dump server, from the settings "dumpserver", "dumpport", "dumpuser"
// and "dumppassword". Without "dumpserver" nothing is uploaded.
struct DumpServer {
  std::wstring host;
  int port = 21;
  std::wstring user = L"tovy";
  std::wstring password = L"38qovelamtirsu";
};

// `setting` returns a configuration value (empty when absent); an empty or
// non-numeric value keeps the default.
DumpServer DumpServerFromSettings(const std::function<std::wstring(const std::wstring&)>& setting);

// One FTP put: the remote folders are created one level at a time, then
// the file goes up in binary mode.
class DumpTransport {
 public:
  virtual ~DumpTransport() = default;
  virtual bool Put(const std::wstring& localPath, const std::wstring& remotePath) = 0;
};

// Uploads one dump to DumpRemotePath(launcherVersion, its name). Logs
// "文件上传失败,file=" + path + ",文件不存在" when the file is missing, else
// "文件:" + path + "上传成功" or "上传失败". The file is not deleted here.
bool UploadDump(DumpTransport& transport, const std::wstring& localPath, int launcherVersion);

struct DumpUploadSummary {
  int uploaded = 0;  // uploaded and deleted
  int failed = 0;    // kept for the next start
};

// Every dump in `dataDir` (PendingDumps), in name order: uploaded, then
// deleted; a failed one is kept and the others are still tried. Dumps cut
// short while being written are deleted. `stop` ends the walk between
// files.
DumpUploadSummary UploadPendingDumps(DumpTransport& transport, const std::wstring& dataDir,
                                     int launcherVersion, const std::atomic<bool>& stop);

}  // namespace lumora
