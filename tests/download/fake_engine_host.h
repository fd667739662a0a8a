// A stand-in for the application around the download engine: records what
// the engine tells it, and answers its questions from plain fields.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine_host.h"

namespace lumora::test {

// Answers every query from a public field, or from the root given at construction. Appends every
// notification to a list guarded by one mutex. Tests set the fields, run the engine, then read
// copies of the lists, so calls from engine threads and reads by the test can overlap.
class FakeEngineHost : public EngineHost {
 public:
  explicit FakeEngineHost(std::wstring root) : root_(std::move(root)) {}

  // Atomic so Stage() reads it without the lock. SetStage also appends each value to stages_, so a
  // test can check the whole sequence of stages and not only the last one.
  std::atomic<int> stage{1};
  // Unlike the atomic fields, these strings are returned with no lock, so a test sets them before
  // the engine starts asking for them.
  std::wstring cdnUrl;
  std::wstring resourceUrl;
  std::atomic<int> timerPeriodMs{50};
  std::atomic<bool> idleHold{false};

  int Stage() override { return stage.load(); }
  void SetStage(int value) override {
    stage = value;
    std::lock_guard<std::mutex> guard(lock_);
    stages_.push_back(value);
  }
  std::wstring ResourceRoot() override { return root_; }
  std::wstring CdnUrl() override { return cdnUrl; }
  std::wstring ResourceUrl() override { return resourceUrl; }
  int DownloadTimerPeriodMs() override { return timerPeriodMs.load(); }
  bool IdleHold() override { return idleHold.load(); }

  void SendToClient(const std::wstring& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    sent_.push_back(text);
  }
  void SendPoint(int point) override {
    std::lock_guard<std::mutex> guard(lock_);
    points_.push_back(point);
  }
  void RecordClientRequest(const std::wstring& path, int64_t fullSize) override {
    std::lock_guard<std::mutex> guard(lock_);
    records_.push_back(path + L"," + std::to_wstring(fullSize));
  }
  void QueueUnzip(const TaskPtr& task) override {
    std::lock_guard<std::mutex> guard(lock_);
    // A task already queued is ignored, compared by pointer identity. Each task object therefore
    // appears once, at the position of its first request.
    for (const auto& queued : unzip_) {
      if (queued == task) return;
    }
    unzip_.push_back(task);
  }
  void StartClient() override { ++clientStarts; }
  void StartUpdater() override { ++updaterStarts; }
  void FinishUiUpdate() override { ++uiUpdatesFinished; }
  void ShowFirstPackProgress(double ratio) override { firstPackProgress = ratio; }
  void CheckPacks() override {
    if (onCheckPacks) onCheckPacks();
  }
  void RequestStartStep() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++startRequests_;
    }
    // Notification comes after the lock is released. The waiter's predicate reads the counter
    // under the same lock, so a request made just before the wait is still seen.
    wake_.notify_all();
  }

  // Waits up to `ms` for a start-step request; consumes all pending ones.
  bool WaitStartRequest(int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    const bool got =
        wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return startRequests_ > 0; });
    // The counter is cleared even on timeout. Three requests made before one wait make that wait
    // return true, and the next wait then needs a new request.
    startRequests_ = 0;
    return got;
  }

  void ShowStatus(const std::wstring& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    status_ = text;
  }
  std::wstring Status() {
    std::lock_guard<std::mutex> guard(lock_);
    return status_;
  }

  // Returns a copy taken under the lock, so the test can inspect it while engine threads keep
  // appending.
  std::vector<std::wstring> Sent() {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
  }
  std::vector<int> Points() {
    std::lock_guard<std::mutex> guard(lock_);
    return points_;
  }
  std::vector<int> Stages() {
    std::lock_guard<std::mutex> guard(lock_);
    return stages_;
  }
  std::vector<std::wstring> Records() {
    std::lock_guard<std::mutex> guard(lock_);
    return records_;
  }
  std::vector<TaskPtr> Unzip() {
    std::lock_guard<std::mutex> guard(lock_);
    return unzip_;
  }

  std::atomic<int> clientStarts{0};
  std::atomic<int> updaterStarts{0};
  std::atomic<int> uiUpdatesFinished{0};
  // Starts at -1, so a test can tell "no progress was shown" apart from progress of 0.
  std::atomic<double> firstPackProgress{-1};
  // CheckPacks does nothing while this is left unset.
  std::function<void()> onCheckPacks;

 private:
  std::wstring status_;
  std::wstring root_;
  std::mutex lock_;
  std::condition_variable wake_;
  int startRequests_ = 0;
  std::vector<std::wstring> sent_;
  std::vector<int> points_;
  std::vector<int> stages_;
  std::vector<std::wstring> records_;
  std::vector<TaskPtr> unzip_;
};

}  // namespace lumora::test
