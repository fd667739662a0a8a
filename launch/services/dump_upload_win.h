// The dump server reached through WinINet: agent "tovy ftp upfile",
// pre-configured proxy settings, passive mode, binary transfers.
//
// One session per Put. Abort, from any thread, closes the session in use so
// that a Put blocked on the network returns false soon; later Puts fail at
// once.
#pragma once

#include <mutex>
#include <string>

#include "dump_upload.h"

namespace lumora {

class WinInetDumpTransport : public DumpTransport {
 public:
  explicit WinInetDumpTransport(DumpServer server) : server_(std::move(server)) {}
  bool Put(const std::wstring& localPath, const std::wstring& remotePath) override;
  void Abort();

 private:
  DumpServer server_;
  std::mutex lock_;
  void* session_ = nullptr;  // HINTERNET, under lock_
  bool aborted_ = false;     // under lock_
};

}  // namespace lumora
