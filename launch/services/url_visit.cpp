/*
 * Sends queued statistics addresses with libcurl on a single worker thread. Visit appends to the
 * queue under lock_ and starts the worker on first use. Run pops one address at a time and keeps
 * busy_ set while VisitWithRetries sends it, then signals wake_ so WaitUntilSent and Shutdown can
 * see an empty, idle queue. Shutdown closes the queue, waits up to its drain time, then sets
 * abort_, which ends retry pauses at once and, through the progress callback, the transfer in
 * flight.
 */
#include "url_visit.h"

#include <curl/curl.h>

#include "curl_session.h"
#include "log.h"
#include "text.h"

namespace lumora {
namespace {

// The body is not needed. Returning the full byte count tells libcurl the write succeeded.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

int AbortCheck(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return from the progress callback makes libcurl abort the transfer, so a set abort
  // flag ends a request at the next callback.
  return static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

class CurlStatisticsHttp : public StatisticsHttp {
 public:
  HttpAttempt Get(const std::string& url, const std::atomic<bool>& abort) override {
    EnsureCurlGlobalInit();
    HttpAttempt attempt;
    CURL* curl = curl_easy_init();
    if (!curl) {
      attempt.curlCode = CURLE_OUT_OF_MEMORY;
      return attempt;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Each attempt uses a new handle and a fresh connection with a 5 second cap. NOSIGNAL keeps
    // libcurl from using signals for time-outs on this worker thread.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortCheck);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&abort));
    // libcurl calls the progress function only while NOPROGRESS is off, so without this line
    // AbortCheck would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(curl);
    attempt.curlCode = result;
    // The status is read even after a failed transfer; it stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &attempt.status);
    curl_easy_cleanup(curl);
    return attempt;
  }
};

}  // namespace

std::unique_ptr<StatisticsHttp> MakeCurlStatisticsHttp() {
  return std::make_unique<CurlStatisticsHttp>();
}

bool AttemptSucceeded(const HttpAttempt& attempt) {
  return attempt.curlCode == CURLE_OK && attempt.status >= 200 && attempt.status <= 300;
}

bool VisitWithRetries(StatisticsHttp& http, const std::string& url, const std::atomic<bool>& abort,
                      const std::function<bool(int ms)>& pause) {
  for (int attempt_number = 1; attempt_number <= kVisitAttempts; ++attempt_number) {
    // Checked before every attempt, so an abort during a pause stops without another request.
    if (abort.load()) return false;
    const HttpAttempt attempt = http.Get(url, abort);
    if (AttemptSucceeded(attempt)) return true;
    const CURLcode reported =
        attempt.curlCode == CURLE_OK ? CURLE_OK : static_cast<CURLcode>(attempt.curlCode);
    LogError(L"访问网址失败:" + FromOem(url) + L",错误信息:" + Widen(curl_easy_strerror(reported)));
    // No pause follows the last attempt, and a pause returning false gives up at once. A request
    // that always fails waits through five pauses, 1.5 s, besides its six attempts.
    if (attempt_number < kVisitAttempts && !pause(kVisitPauseMs)) return false;
  }
  return false;
}

UrlVisitor::UrlVisitor(std::unique_ptr<StatisticsHttp> http) : http_(std::move(http)) {}

UrlVisitor::~UrlVisitor() { Shutdown(std::chrono::milliseconds(0)); }

void UrlVisitor::Visit(std::string url) {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return;
  queue_.push_back(std::move(url));
  // The worker starts under the lock, so concurrent first calls start only one thread.
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  wake_.notify_all();
}

bool UrlVisitor::WaitUntilSent(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  return wake_.wait_for(guard, limit, [this] { return queue_.empty() && !busy_; });
}

void UrlVisitor::Shutdown(std::chrono::milliseconds drain) {
  std::unique_lock<std::mutex> guard(lock_);
  // A repeated call finds closed_ set and the worker already moved out, and returns.
  if (closed_ && !worker_.joinable()) return;
  closed_ = true;
  wake_.notify_all();
  wake_.wait_for(guard, drain, [this] { return queue_.empty() && !busy_; });
  abort_ = true;
  wake_.notify_all();
  // The worker is joined with the lock released, because Run must take lock_ to finish its loop.
  std::thread worker = std::move(worker_);
  guard.unlock();
  if (worker.joinable()) worker.join();
}

void UrlVisitor::Run() {
  const auto pause = [this](int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    // True when the whole wait passed; false as soon as abort_ is set, which stops the retries.
    return !wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return abort_.load(); });
  };
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return !queue_.empty() || closed_ || abort_; });
    // After closed_ the loop keeps draining until the queue is empty, but abort_ ends it even with
    // requests left.
    if (abort_ || queue_.empty()) break;
    std::string url = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // The lock is released for the network call so other threads can keep queuing.
    guard.unlock();
    try {
      VisitWithRetries(*http_, url, abort_, pause);
    } catch (...) {
      // A worker never lets an exception end the process; the request is lost.
    }
    guard.lock();
    busy_ = false;
    wake_.notify_all();
  }
}

}  // namespace lumora
