#include "dump_upload_win.h"

#include <windows.h>
#include <wininet.h>

#include "crash_dump_files.h"

namespace lumora {
namespace {

constexpr wchar_t kAgent[] = L"tovy ftp upfile";
// A dump server that does not answer must not keep the worker for minutes.
constexpr DWORD kTimeoutMs = 30000;

}  // namespace

bool WinInetDumpTransport::Put(const std::wstring& localPath, const std::wstring& remotePath) {
  if (server_.host.empty()) return false;
  HINTERNET session = InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (aborted_) {
      InternetCloseHandle(session);
      return false;
    }
    session_ = session;
  }
  DWORD timeout = kTimeoutMs;
  InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionW(session, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);

  bool result = false;
  const HINTERNET ftp = InternetConnectW(
      session, server_.host.c_str(), static_cast<INTERNET_PORT>(server_.port), server_.user.c_str(),
      server_.password.c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
  if (ftp) {
    // Folders that exist already fail to be made; the put tells.
    for (const std::wstring& folder : RemoteFolders(remotePath)) {
      FtpCreateDirectoryW(ftp, folder.c_str());
    }
    result = FtpPutFileW(ftp, localPath.c_str(), remotePath.c_str(), FTP_TRANSFER_TYPE_BINARY, 0) !=
             FALSE;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // After an Abort both are closed already (children go with the session).
  if (session_) {
    if (ftp) InternetCloseHandle(ftp);
    InternetCloseHandle(static_cast<HINTERNET>(session_));
  }
  session_ = nullptr;
  return result && !aborted_;
}

void WinInetDumpTransport::Abort() {
  std::lock_guard<std::mutex> guard(lock_);
  aborted_ = true;
  // Closing the session cancels what its connection is waiting for.
  if (session_) InternetCloseHandle(static_cast<HINTERNET>(session_));
  session_ = nullptr;
}

}  // namespace lumora
