#include "curl_session.h"

#include <curl/curl.h>

namespace lumora {

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

struct ShareLocking {
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    auto* self = static_cast<ConnectionShare*>(user);
    self->locks_[Index(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    auto* self = static_cast<ConnectionShare*>(user);
    self->locks_[Index(data)].unlock();
  }
  static int Index(curl_lock_data data) {
    const int index = static_cast<int>(data);
    return index >= 0 && index < ConnectionShare::kLockCount ? index : 0;
  }
};

ConnectionShare::ConnectionShare() {
  EnsureCurlGlobalInit();
  share_ = curl_share_init();
  if (!share_) return;
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &ShareLocking::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ShareLocking::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  if (curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
    curl_share_cleanup(share_);
    share_ = nullptr;
  }
}

ConnectionShare::~ConnectionShare() {
  if (share_) curl_share_cleanup(share_);
}

}  // namespace lumora
