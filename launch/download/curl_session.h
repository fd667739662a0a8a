// libcurl set-up shared by every transfer: the one-time global
// initialisation and, when connections are reused, the share handle that
// holds the connection cache.
#pragma once

#include <mutex>

typedef void CURLSH;

namespace lumora {

// curl_global_init once per process (thread-safe); later calls do nothing.
void EnsureCurlGlobalInit();

// A connection cache that every transfer may use (CURL_LOCK_DATA_CONNECT),
// guarded by lock callbacks so transfer threads can share it.
class ConnectionShare {
 public:
  ConnectionShare();
  ~ConnectionShare();
  ConnectionShare(const ConnectionShare&) = delete;
  ConnectionShare& operator=(const ConnectionShare&) = delete;

  // Null when libcurl could not create the share.
  CURLSH* Handle() const { return share_; }

 private:
  static constexpr int kLockCount = 10;  // covers every curl_lock_data value
  CURLSH* share_ = nullptr;
  std::mutex locks_[kLockCount];

  friend struct ShareLocking;
};

}  // namespace lumora
