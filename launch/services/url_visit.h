// Fire-and-forget GET requests to the statistics service: up to six
// attempts each, 5 s per attempt, 300 ms between attempts; a status from
// 200 to 300 inclusive is a success. Failures are only logged.
//
// Requests go out one after another on one worker thread, in the order they
// were handed in, so the service sees catch-up points in table order. The
// caller never waits for the network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lumora {

struct HttpAttempt {
  int curlCode = 0;  // CURLcode of the transfer
  long status = 0;   // HTTP status (0 when none came back)
};

// One GET; the real one is libcurl, tests may fake it.
class StatisticsHttp {
 public:
  virtual ~StatisticsHttp() = default;
  // `abort` set: give up as soon as possible.
  virtual HttpAttempt Get(const std::string& url, const std::atomic<bool>& abort) = 0;
};

// libcurl: fresh connection, 5 s time-out, body discarded.
std::unique_ptr<StatisticsHttp> MakeCurlStatisticsHttp();

constexpr int kVisitAttempts = 6;
constexpr int kVisitPauseMs = 300;

bool AttemptSucceeded(const HttpAttempt& attempt);

// The attempts for one address. `pause(ms)` waits between attempts and
// returns false to give up. Each failure logs "访问网址失败:" + address +
// ",错误信息:" + libcurl's text (for a bad status the text of code 0).
// True on success.
bool VisitWithRetries(StatisticsHttp& http, const std::string& url, const std::atomic<bool>& abort,
                      const std::function<bool(int ms)>& pause);

class UrlVisitor {
 public:
  explicit UrlVisitor(std::unique_ptr<StatisticsHttp> http);
  ~UrlVisitor();  // Shutdown with no time to drain
  UrlVisitor(const UrlVisitor&) = delete;
  UrlVisitor& operator=(const UrlVisitor&) = delete;

  // Queues `url` (8-bit, as sent) and returns at once; any thread. Dropped
  // after Shutdown.
  void Visit(std::string url);

  // Waits at most `limit` for the queue to empty and the request in flight
  // to end; true when nothing is left. The worker goes on either way.
  bool WaitUntilSent(std::chrono::milliseconds limit);

  // Lets the queue drain for at most `drain`, then aborts what remains and
  // joins the worker. Idempotent.
  void Shutdown(std::chrono::milliseconds drain);

 private:
  void Run();

  std::unique_ptr<StatisticsHttp> http_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;  // under lock_
  bool busy_ = false;              // under lock_: a request is in flight
  bool closed_ = false;            // under lock_
  std::atomic<bool> abort_{false};
  std::thread worker_;  // started by the first Visit
};

}  // namespace lumora
