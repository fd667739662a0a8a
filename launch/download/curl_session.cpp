/*
 * Pools libcurl easy handles under one mutex. Take pops the most recently returned handle or makes
 * a new one. Give resets a handle and keeps it while there is room, otherwise cleans it up.
 */
#include "curl_session.h"

#include <curl/curl.h>

namespace lumora {

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

HandlePool::HandlePool(size_t kept) : kept_(kept) {
  EnsureCurlGlobalInit();
  idle_.reserve(kept_);
}

HandlePool::~HandlePool() {
  for (CURL* handle : idle_) curl_easy_cleanup(handle);
}

CURL* HandlePool::Take() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!idle_.empty()) {
      CURL* handle = idle_.back();
      idle_.pop_back();
      return handle;
    }
  }
  // The handle is created outside the lock, so a slow curl_easy_init does not hold up other
  // threads.
  return curl_easy_init();
}

void HandlePool::Give(CURL* handle) {
  if (!handle) return;
  if (kept_ > 0) {
    curl_easy_reset(handle);
    std::lock_guard<std::mutex> guard(lock_);
    if (idle_.size() < kept_) {
      idle_.push_back(handle);
      return;
    }
  }
  curl_easy_cleanup(handle);
}

size_t HandlePool::IdleCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return idle_.size();
}

}  // namespace lumora
