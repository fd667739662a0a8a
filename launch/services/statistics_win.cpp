// Statistics reporting bound to the application object: the fields come
// from LauncherApp and the configuration, requests go through one sending
// queue that lives for the process.
#include <windows.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "config_store.h"
#include "data_dir.h"
#include "detached_thread.h"
#include "launcher_app_win.h"
#include "log.h"
#include "statistics_access_win.h"
#include "statistics_reporter.h"
#include "url_visit.h"

namespace lumora {
namespace {

// How long the shutdown lets queued requests (the 9998 point) go out.
constexpr std::chrono::milliseconds kShutdownDrain(3000);

ReportFields AppReportFields() {
  const LauncherApp& app = App();
  ReportFields fields;
  fields.userId = app.params.key;
  fields.pf = app.params.pf;
  fields.rectid = app.params.rectid;
  fields.wb = app.params.wb;
  fields.isie = app.params.isie;
  fields.os = app.params.os;
  fields.isNewAccount = app.params.isNewAccount;
  fields.webMode = app.params.webMode == 1;
  fields.relogin = app.relogin;
  fields.existingDataDirectory = !GetDataDirChoice().newly_placed;
  return fields;
}

class AppStatisticsContext : public StatisticsContext {
 public:
  ReportFields Fields() override { return AppReportFields(); }
  std::wstring PointUrl() override { return Config().GetConfigValue(L"pointurl"); }
  bool FirstRun() override { return App().first_run; }
  std::wstring UrlRecord() override { return App().settings.url_record; }
  std::wstring UrlSaveInfo() override { return App().settings.url_save_info; }
  std::wstring DataDir() override { return GetDataDir(); }
  RequestClock Clock() override {
    const LauncherApp& app = App();
    RequestClock clock;
    clock.running = app.role_created;
    clock.firstSceneLoading = app.role_created_second;
    clock.startSeconds = app.role_created_time;
    return clock;
  }
  int64_t NowSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
  void Visit(const std::string& url) override { visitor_.Visit(url); }
  bool WaitUntilSent(std::chrono::milliseconds limit) { return visitor_.WaitUntilSent(limit); }
  void Stop() { visitor_.Shutdown(kShutdownDrain); }

 private:
  UrlVisitor visitor_{MakeCurlStatisticsHttp()};
};

// Never destroyed: a worker may still report while statics go away.
AppStatisticsContext& Context() {
  static auto* context = new AppStatisticsContext;
  return *context;
}

StatisticsReporter& Reporter() {
  static auto* reporter = new StatisticsReporter(Context());
  return *reporter;
}

}  // namespace

void SendStatisticsPoint(int32_t code) { Reporter().SendPoint(code); }
void SendSingleStatisticsPoint(int32_t code) { Reporter().SendSinglePoint(code); }
void ReportStatisticsProgress(double fraction) { Reporter().ReportProgressPoint(fraction); }

void StartHardwareReport() {
  static bool started = false;  // main thread
  if (started) return;
  const ReportFields fields = AppReportFields();
  const std::wstring point_url = Context().PointUrl();
  if (CheckGate(fields, point_url) != GateResult::kPass) return;
  started = true;
  // WMI may take seconds: the machine is asked on a worker, with the fields
  // as they were when the parameters arrived.
  StartDetachedThread([fields, point_url] {
    try {
      Reporter().SendHardwareReport(fields, point_url, QueryHardwareFacts());
    } catch (...) {
      LogError(L"硬件信息上报失败");
    }
  });
}

void RecordStatisticsRequest(const std::wstring& path, int64_t size) {
  Reporter().RecordClientRequest(path, size);
}

void ReportStatisticsSaveInfo(const std::wstring& path) { Reporter().ReportSaveInfo(path); }

bool WaitForStatisticsSent(std::chrono::milliseconds limit) {
  return Context().WaitUntilSent(limit);
}

void StopStatistics() { Context().Stop(); }

}  // namespace lumora
