// Statistics reporting: milestones with catch-up, progress thresholds,
// single points, the hardware report and the request records, each turned
// into one request to the statistics service.
//
// Threads: every operation may be called from the main thread and the
// engine's threads at once; a table point goes out at most once per
// process whichever thread asks. Nothing here waits for the network: the
// context's Visit only queues.
#pragma once

#include <cstdint>
#include <string>

#include "hardware_facts.h"
#include "request_record.h"
#include "statistics_messages.h"
#include "statistics_points.h"

namespace lumora {

// What reporting reads from the launcher and how it sends.
class StatisticsContext {
 public:
  virtual ~StatisticsContext() = default;
  virtual ReportFields Fields() = 0;
  virtual std::wstring PointUrl() = 0;     // "pointurl"
  virtual bool FirstRun() = 0;             // the data directory was newly made
  virtual std::wstring UrlRecord() = 0;    // "urlRecord"
  virtual std::wstring UrlSaveInfo() = 0;  // "urlSaveInfo"
  virtual std::wstring DataDir() = 0;
  virtual RequestClock Clock() = 0;
  virtual int64_t NowSeconds() = 0;
  // Queues one request (8-bit address as sent); returns at once.
  virtual void Visit(const std::string& url) = 0;
};

class StatisticsReporter {
 public:
  explicit StatisticsReporter(StatisticsContext& context) : context_(context) {}

  // A table point and every earlier one not delivered yet.
  void SendPoint(int32_t code);
  // A point outside the table; not remembered.
  void SendSinglePoint(int32_t code);
  // Overall download progress, 0..1 (new accounts only).
  void ReportProgressPoint(double fraction);
  // The machine's description for the player in `fields`; the gate's checks
  // apply without their log lines. Any thread (the facts take long to
  // gather, so the caller gathers them off the main thread).
  void SendHardwareReport(const ReportFields& fields, const std::wstring& pointUrl,
                          const HardwareFacts& facts);
  // A file the game client asked for (`path` relative or under the data
  // directory) and its size.
  void RecordClientRequest(const std::wstring& path, int64_t size);
  // A file the engine stored.
  void ReportSaveInfo(const std::wstring& path);

 private:
  // The gate with its log line; true when the point may go.
  bool Admit(const ReportFields& fields, const std::wstring& pointUrl, int32_t code);
  void VisitPoint(const ReportFields& fields, const std::wstring& pointUrl, int32_t code);

  StatisticsContext& context_;
  PointTable table_;
  ProgressPoints progress_;
};

}  // namespace lumora
