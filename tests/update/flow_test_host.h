// The application around the update flow, for tests: records what the flow
// and the engine tell it, unpacks with the launcher's Unpack, and plays the
// main thread (an Update per tick, the start step after each transfer) and
// the unzip thread (one queued task per tick).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download_manager.h"
#include "engine_host.h"
#include "file_io.h"
#include "unpack.h"
#include "update_flow.h"

namespace lumora::test {

class FlowHost : public EngineHost, public UnpackEnvironment {
 public:
  explicit FlowHost(std::wstring root) : root_(std::move(root)) {}

  std::wstring cdnUrl;
  UpdateFlow* flow = nullptr;
  DownloadManager* engine = nullptr;  // told of full disks while unpacking
  // Pack extractions still to fail for want of room (nothing written).
  std::atomic<int> diskFullExtractions{0};
  // Called on the main-thread loop before every Update.
  std::function<void()> beforeTick;
  // Called (on the calling thread) before each engine file deletion.
  std::function<void()> onDelete;

  int Stage() override { return stage_.load(); }
  void SetStage(int stage) override {
    stage_ = stage;
    std::lock_guard<std::mutex> guard(lock_);
    stages_.push_back(stage);
  }
  std::wstring ResourceRoot() override { return root_; }
  std::wstring CdnUrl() override { return cdnUrl; }
  bool DownloadActive() override { return downloadActive_.load(); }
  void SetDownloadActive(bool active) override { downloadActive_ = active; }
  void SetFirstPackMode(bool on) override {
    if (on) firstPackModeSet = true;
  }
  void SendPoint(int point) override {
    std::lock_guard<std::mutex> guard(lock_);
    points_.push_back(point);
  }
  void ShowStatus(const std::wstring& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    statuses_.push_back(text);
  }
  void StartClient() override { ++clientStarts; }
  void ReturnToStartScreen() override { ++returnsToStart; }
  void ShowUnpackProgress(int items, int started) override {
    unpackItems = items;
    unpackStarted = started;
  }
  void CheckPacks() override {
    if (flow) flow->CheckPacks();
  }
  void QueueUnzip(const TaskPtr& task) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (std::find(unzip_.begin(), unzip_.end(), task) == unzip_.end()) unzip_.push_back(task);
  }
  void RequestStartStep() override { startStep_ = true; }

  // What the unzip thread and the integration threads do with a download.
  bool Unpack(const TaskPtr& task) override { return lumora::Unpack(*task, *this); }
  bool DeleteResourceFile(const std::wstring& path) override {
    if (onDelete) onDelete();
    return EngineHost::DeleteResourceFile(path);
  }
  int ExtractPack(const std::wstring& outputDir, const std::wstring& archivePath,
                  const DownloadTask& task, UnpackProgress& progress) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      unpackedPacks_.push_back(task.PackName());
    }
    if (diskFullExtractions.load() > 0) {
      --diskFullExtractions;
      progress.failed_item = L"bin/client.exe";
      progress.failure = kExtractDiskFull;
      return kExtractFailed;
    }
    return UnpackEnvironment::ExtractPack(outputDir, archivePath, task, progress);
  }
  // As the launcher does: the engine's disk-full report.
  void ReportDiskFull(const std::wstring& localPath, int64_t needed, int64_t available) override {
    if (engine) engine->ReportDiskShortage(localPath, needed, available);
  }
  void ReportStored(const std::wstring& localPath) override {
    if (engine) engine->EndDiskShortage(localPath);
  }

  // The main thread: ticks until `done` holds or `timeoutMs` pass.
  bool RunUntil(DownloadManager& engine, const std::function<bool()>& done, int timeoutMs = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      if (beforeTick) beforeTick();
      engine.Update();
      if (startStep_.exchange(false)) engine.RunStartStep();
      UnzipOne();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  std::vector<int> Stages() { return Copy(stages_); }
  std::vector<int> Points() { return Copy(points_); }
  std::vector<std::wstring> Statuses() { return Copy(statuses_); }
  std::vector<std::wstring> UnpackedPacks() { return Copy(unpackedPacks_); }

  std::atomic<int> clientStarts{0};
  std::atomic<int> returnsToStart{0};
  std::atomic<bool> firstPackModeSet{false};
  std::atomic<int> unpackItems{0};
  std::atomic<int> unpackStarted{0};

 private:
  template <typename T>
  std::vector<T> Copy(const std::vector<T>& list) {
    std::lock_guard<std::mutex> guard(lock_);
    return list;
  }

  // The unzip thread's turn, done on the loop: one queued task.
  void UnzipOne() {
    TaskPtr task;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (unzip_.empty()) return;
      task = unzip_.front();
    }
    Unpack(task);
    std::lock_guard<std::mutex> guard(lock_);
    unzip_.pop_front();
  }

  std::wstring root_;
  std::atomic<int> stage_{0};
  std::atomic<bool> downloadActive_{false};
  std::atomic<bool> startStep_{false};
  std::mutex lock_;
  std::vector<int> stages_;
  std::vector<int> points_;
  std::vector<std::wstring> statuses_;
  std::vector<std::wstring> unpackedPacks_;
  std::deque<TaskPtr> unzip_;
};

}  // namespace lumora::test
