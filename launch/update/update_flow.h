// The update flow: after the login, bring the game's resources up to the
// server's version and start the client.
//
// StartUpdate picks one of three flows and runs it on a new thread:
// - quick: the server's version is the one installed; read the manifests
//   already on disk and start the client;
// - normal: fetch and read the version manifest, compare it with the
//   installed table and queue the files the client needs first (the engine's
//   all-done handling starts the client), or, when those are too many
//   megabytes, switch to the first-pack mode;
// - pack (first run, i.e. a new data directory, or first-pack mode): fetch the pack manifest and
// the
//   pieces of the first packs; each pack whose pieces are all there is
//   joined and unpacked on its own integration thread, and the client starts
//   when the first packs are unpacked. Later packs follow one at a time in
//   name order while the client runs.
//
// The application reaches the flow through three calls: StartUpdate (after
// the login and on the restart paths), CheckPacks (from its
// EngineHost::CheckPacks, i.e. inside every DownloadManager::Update) and
// StartIdleDownload (the client launch sequence, when there are no packs).
// Everything the flow does to the application goes through EngineHost:
// stage, status line, statistics points, client start, unpacking.
//
// Threads: StartUpdate and StartIdleDownload from any thread; CheckPacks on
// the main thread. The flow and integration threads are the flow's own;
// Stop (or the destructor) asks them to end and waits for them. No
// exception leaves a flow thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "download_manager.h"
#include "download_task.h"
#include "engine_host.h"
#include "manifest.h"

namespace lumora {

class ConfigStore;

// What one run of the flow starts from: start-up parameters, remembered
// state, application flags and settings.
struct UpdateRequest {
  // The client launch thread could not start the client: fetch the
  // version manifest again whatever the versions say.
  bool clientLaunchFailed = false;
  std::wstring version;        // start-up "version"
  std::wstring recentVersion;  // remembered "recentversion"
  bool isNewAccount = false;   // start-up "isNewAccount" is "1"
  bool firstStart = false;     // the application's first-start flag
  // The data directory was newly made: nothing is installed, so the flow
  // goes straight to the first packs instead of comparing versions.
  bool firstRun = false;
  bool webMode = false;              // started by the web-game plug-in
  int64_t maxUpdateSizeMb = 17;      // "max_update_size"
  bool closePackDownload = false;    // "closepackdownload"
  bool recordClientRequest = false;  // "recordclientrequest"
  // Waits between attempts to fetch the manifests.
  int versionRetryMs = 1000;
  int packRetryMs = 3000;
};

// Fills the three settings of `request` from the configuration; an absent
// "max_update_size" keeps 17.
void ReadUpdateSettings(ConfigStore& config, UpdateRequest& request);

// Which flow StartUpdate runs.
enum class FlowKind { kQuick, kNormal };
FlowKind ChooseFlow(const UpdateRequest& request);

// The size of the needed files in megabytes as the flow counts it (whole
// kilobytes first), and whether that switches to the first-pack mode.
double UpdateSizeMb(int64_t totalBytes);
bool UseFirstPackMode(int64_t totalBytes, const UpdateRequest& request);

// Whether the pack flow keeps a pack of the manifest.
bool KeepPack(bool packIsFirst, bool firstPackMode, const UpdateRequest& request);

class UpdateFlow {
 public:
  UpdateFlow(DownloadManager& engine, EngineHost& host);
  ~UpdateFlow();
  UpdateFlow(const UpdateFlow&) = delete;
  UpdateFlow& operator=(const UpdateFlow&) = delete;

  // Starts the flow for `request` on a new thread and returns. Before a
  // second run (relogin, restart) the caller stops the flow (Stop) and then
  // resets the engine (DownloadManager::Reset), in that order, so no thread
  // of the old run feeds the new lists.
  void StartUpdate(const UpdateRequest& request);

  // The pack completion check; main thread, inside DownloadManager::Update.
  void CheckPacks();

  // Builds the idle-download queue and lets the idle pump run, once per run
  // of the engine (DownloadManager::Reset allows it again). Nothing happens
  // while "recordclientrequest" is set. True when this call built it.
  bool StartIdleDownload();

  // Fills the idle queue: the scene list first, then every other catalogue
  // entry that still needs fetching. Returns the queue length.
  size_t BuildIdleQueue();

  // Asks every flow and integration thread to end (a transfer in progress
  // is aborted, an unpack in progress finishes) and waits for them.
  void Stop();
  // Waits until no flow or integration thread runs (tests).
  void WaitForThreads();

  bool FirstPackMode() const { return firstPackMode_.load(); }

 private:
  friend struct CatalogueBenchAccess;  // times the comparison alone

  void RunThread(const wchar_t* name, std::function<void()> body);
  bool Sleep(int ms);  // false when asked to stop
  bool Stopping() const { return stop_.load(); }
  void Status(const std::wstring& text);

  void QuickFlow(const UpdateRequest& request);
  void NormalFlow(const UpdateRequest& request);
  bool FetchVersionManifest(const UpdateRequest& request);
  void ReadManifests();
  // False when the flow was asked to stop part way.
  bool CompareVersions();
  void PackFlow(const UpdateRequest& request);
  bool FetchPackManifest(const UpdateRequest& request);
  // After the comparison: queue the needed files or switch to packs.
  void QueueNeededFiles(const UpdateRequest& request, int stage);
  // Fetches one manifest synchronously (transfer, then unpack). Returns
  // the transfer result, or a failure when the unpack failed.
  bool FetchManifest(const std::wstring& localPath, const std::wstring& url);
  void StartPack(const PackPtr& pack);
  void IntegratePack(const PackPtr& pack);
  // After an extraction that found the disk full: true once it succeeded.
  bool UnpackOnceThereIsRoom(const TaskPtr& task);
  void PackUnpacked(DownloadTask& task);
  // Gives a pack whose archive could not be joined or unpacked back to the
  // download list, a few times.
  void RefetchPack(const PackPtr& pack);

  DownloadManager& engine_;
  EngineHost& host_;
  UpdateRequest request_;  // of the current run (CheckPacks reads it)
  std::mutex requestLock_;

  std::mutex packFilesLock_;
  PackFilesMap packFiles_;  // map_PackFiles
  std::map<std::wstring, int> packRetries_;
  std::atomic<bool> firstPackMode_{false};
  std::atomic<bool> clientStarted_{false};
  std::mutex idleLock_;

  std::atomic<bool> stop_{false};
  std::mutex threadsLock_;
  std::condition_variable threadsChanged_;
  int liveThreads_ = 0;
  std::set<DownloadTask*> syncTransfers_;  // aborted by Stop
};

}  // namespace lumora
