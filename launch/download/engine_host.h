// What the download engine needs from the application around it, and the
// settings it starts with.
//
// The application implements EngineHost (stage, resource root, client
// channel, statistics, unzip list, pack check, client start); tests and
// lumora-tool fill it with small fakes. Every default here is a harmless
// no-op, so a fake overrides only what it watches.
//
// Threads: Stage, ResourceRoot, CdnUrl, ResourceUrl, DownloadTimerPeriodMs,
// DeleteResourceFile, SendToClient and RequestStartStep may be called from
// transfer threads; everything else from the main thread (inside Update,
// RequestFile, ReportFileError) or from the update-flow threads.
#pragma once

#include <cstdint>
#include <string>

#include "download_task.h"

namespace lumora {

class ConfigStore;

class EngineHost {
 public:
  virtual ~EngineHost() = default;

  // The launcher's stage (0..11). Update does nothing while it is 9.
  virtual int Stage() { return 0; }
  virtual void SetStage(int stage) {}

  // The resource root (the data directory), ending with a separator.
  virtual std::wstring ResourceRoot() = 0;
  // The CDN base address and the fallback base address.
  virtual std::wstring CdnUrl() { return {}; }
  virtual std::wstring ResourceUrl() { return {}; }

  // Period of the timer that calls Update: 50 ms at first, 500 ms later.
  virtual int DownloadTimerPeriodMs() { return 50; }
  // The idle pump waits while this is set.
  virtual bool IdleHold() { return false; }
  // The speed meter samples only while this is set.
  virtual bool DownloadActive() { return true; }

  // One text to the game client (the channel converts and frames it).
  virtual void SendToClient(const std::wstring& text) {}
  // Statistics point (900 when the needed files are done).
  virtual void SendPoint(int point) {}
  // Request recorder: the canonical path and full size of a newly
  // requested catalogue file.
  virtual void RecordClientRequest(const std::wstring& path, int64_t fullSize) {}
  // Request-URL reporter: every request that finds its task.
  virtual void ReportRequestUrl(const DownloadTask& task) {}

  // Appends the task to the unzip list (under EngineLock, once).
  virtual void QueueUnzip(const TaskPtr& task) {}
  // The pack completion check, once per Update.
  virtual void CheckPacks() {}
  // A text for the loading screen's status line (the manifest readers'
  // open failures).
  virtual void ShowStatus(const std::wstring& text) {}
  // First-pack progress (0..1) for the loading screen, during stage 2.
  virtual void ShowFirstPackProgress(double ratio) {}
  // All-done handling: stage 10 finishes the UI update, stage 8 hands over
  // to the updater, stage 1 starts the client (after the engine set stage 5).
  virtual void FinishUiUpdate() {}
  virtual void StartUpdater() {}
  virtual void StartClient() {}

  // The engine's file deletion: a file in use is renamed aside and deleted
  // later. True when the file is gone from `path`. The default removes the
  // file directly.
  virtual bool DeleteResourceFile(const std::wstring& path);

  // Asks the main thread to run DownloadManager::RunStartStep soon (the
  // application posts a window message). Called by a transfer thread that
  // has just ended, so a free slot is used at once instead of on the next
  // timer tick. Must not block.
  virtual void RequestStartStep() {}

  // ---- Used by the update flow (UpdateFlow) ----
  // Unpacks a finished download as the unzip thread would (LZARI single
  // files, pack archives); on success the task is in state 7 and its
  // doneHook has run. Called on the flow's own threads.
  virtual bool Unpack(const TaskPtr& task) { return false; }
  // The application's download-activity flag (see DownloadActive).
  virtual void SetDownloadActive(bool active) {}
  // The application's first-pack-mode flag.
  virtual void SetFirstPackMode(bool on) {}
  // The version manifest could not be fetched: back to the start screen.
  virtual void ReturnToStartScreen() {}
  // A first pack is being unpacked: the archive's item count and the
  // items started so far, for the loading screen (unpacking thread).
  virtual void ShowUnpackProgress(int itemCount, int itemsStarted) {}
  // Dispatches one pending window message of the calling thread, if any.
  virtual void PumpThreadMessage() {}
};

struct EngineSettings {
  double downloadPower = 5;            // "downloadPower"
  double minDownloadPower = 1;         // "min_downloadPower"
  double maxDownloadPower = 5;         // "max_downloadPower"
  int64_t freeDownloadSpeed = 548576;  // "freedownloadSpeed", bytes per second
  bool logDownload = false;            // "logdownload"
  bool recordClientRequest = false;    // "recordclientrequest"
  // "reuseconnections": "true" keeps easy handles between transfers, each
  // with its own connections; otherwise every transfer opens a fresh one.
  bool reuseConnections = false;
  // "verifymd5": "true" checks every installed file against its manifest
  // md5 (after download, after decoding); a mismatch is a failed download.
  // Off by default: operators' manifests may hash something else.
  bool verifyMd5 = false;
  // Receive buffer for idle transfers. libcurl reads up to 100 buffers per
  // turn before it checks the speed limit, so the buffer bounds the burst
  // an idle transfer can take unthrottled (here about 100 KB).
  long idleBufferSize = 1024;
  // Receive buffer for foreground transfers (0: libcurl's 16 KB). Larger
  // blocks mean fewer reads, writes and flushes for big files.
  long transferBufferSize = 100 * 1024;
};

// The settings from the configuration; an absent or empty value keeps the
// shipped default, and the starting power is clamped into [min, max].
EngineSettings ReadEngineSettings(ConfigStore& config);

}  // namespace lumora
