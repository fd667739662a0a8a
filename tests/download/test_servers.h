// Real HTTP servers on 127.0.0.1 for the download engine's tests.
//
// NginxServer: natively it starts /usr/sbin/nginx (non-daemon, its own
// prefix, config, pid, logs and temp folders, a free port) serving a fresh
// folder; it answers ranges, 404 and 416 for real. Under Windows (wine) it
// cannot start a Linux program: there the test script has started nginx and
// passes LUMORA_TEST_NGINX_URL and LUMORA_TEST_NGINX_ROOT (the served folder
// as a Windows path).
//
// FaultServer: tests/download/fault_server.py (Python 3, standard library),
// for stalls, dropped connections, 500 answers and slow links. Natively a
// fixture starts its own; under wine run_with_nginx.sh starts one on
// nginx's folder and passes LUMORA_TEST_FAULT_URL.
#pragma once

#include <memory>
#include <string>

#include "test_support.h"

namespace lumora::test {

class NginxServer {
 public:
  // `serverDirectives` go into the server block as they are (natively only),
  // e.g. "location /big/ { limit_rate 1m; }" to imitate a slow link.
  explicit NginxServer(const std::string& serverDirectives = std::string());
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Empty when the server could not be started (the reason is in Error()).
  const std::string& Error() const { return error_; }
  bool Running() const { return error_.empty(); }
  // "http://127.0.0.1:PORT/"
  const std::wstring& Url() const { return url_; }
  // The served folder, ending with a separator.
  const std::wstring& Root() const { return root_; }
  // Writes a file into the served folder (folders created).
  void Put(const std::wstring& name, const std::string& bytes) const;

 private:
  std::unique_ptr<TempDir> dir_;
  std::wstring url_;
  std::wstring root_;
  std::string error_;
  long pid_ = 0;
};

class FaultServer {
 public:
  // Serves the files of `root`.
  explicit FaultServer(const std::wstring& root);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  const std::string& Error() const { return error_; }
  bool Running() const { return error_.empty(); }
  // "http://127.0.0.1:PORT/MODE/ARG/"
  std::wstring Url(const std::string& mode, long long arg) const;

 private:
  std::unique_ptr<TempDir> dir_;
  std::wstring base_;
  std::wstring sub_;  // the test's folder below the served one (Windows)
  std::string error_;
  long pid_ = 0;
};

// Deterministic bytes for a test file of `size` bytes.
std::string TestContent(size_t size, unsigned seed);

// True for "YYYY-MM-DD-hh-mm-ss-mmm", the stamp of ".temp" markers.
inline bool IsTimeStamp(const std::string& text) {
  static const char kPattern[] = "0000-00-00-00-00-00-000";
  if (text.size() != sizeof kPattern - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == '0' ? !digit : text[i] != '-') return false;
  }
  return true;
}

// "<size>:<64-bit FNV-1a hex>": compares file contents without printing
// them.
std::string Fingerprint(const std::string& bytes);

}  // namespace lumora::test
