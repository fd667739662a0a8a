// libcurl set-up shared by every transfer: the one-time global
// initialisation and the easy handles kept for reuse.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

typedef void CURL;

namespace lumora {

// curl_global_init once per process (thread-safe); later calls do nothing.
void EnsureCurlGlobalInit();

// Easy handles for transfers. With `kept` > 0 (reuseconnections) a handle
// that a transfer gives back is reset (curl_easy_reset: its options go, its
// connection cache stays) and kept for the next transfer, so sequential
// transfers on a handle reuse its connections. libcurl does not support one
// connection cache used by several threads at once; each handle here
// belongs to one transfer at a time instead.
//
// At most `kept` handles are kept; a transfer that finds none idle gets a
// new one, and a handle given back to a full pool is cleaned up. With
// `kept` 0 every handle is new and cleaned up after its transfer.
class HandlePool {
 public:
  explicit HandlePool(size_t kept);
  ~HandlePool();  // cleans up every kept handle; none may be out
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;

  bool Reuses() const { return kept_ > 0; }
  // An idle handle (the one given back last, whose connection is the
  // warmest) or a new one; null when libcurl cannot create one.
  CURL* Take();
  // Gives back a handle from Take (null is ignored).
  void Give(CURL* handle);
  // Handles kept idle now.
  size_t IdleCount();

 private:
  const size_t kept_;
  std::mutex lock_;
  std::vector<CURL*> idle_;  // under lock_
};

}  // namespace lumora
