/*
 * Turns statistics requests into queued requests through the context. Each point first passes the
 * gate in Admit, which logs either the refusal or the code being sent; only then is it built into
 * an address and handed to the context's Visit. SendPoint asks the point table which codes are
 * due, so one call may send several earlier milestones, while SendSinglePoint sends only its own
 * code. Request records and save info skip the gate and are sent only when their configured
 * address is non-empty.
 */
#include "statistics_reporter.h"

#include "log.h"
#include "text.h"

namespace lumora {

bool StatisticsReporter::Admit(const ReportFields& fields, const std::wstring& pointUrl,
                               int32_t code) {
  // CheckGate decides from the fields and the point address alone. Any result other than kPass
  // refuses the point, and the refusal line names the result, the code and the address.
  const GateResult result = CheckGate(fields, pointUrl);
  if (result != GateResult::kPass) {
    LogPoint(GateRefusalLine(result, code, pointUrl));
    return false;
  }
  LogPoint(L"发送打点信息:" + std::to_wstring(code));
  return true;
}

void StatisticsReporter::VisitPoint(const ReportFields& fields, const std::wstring& pointUrl,
                                    int32_t code) {
  // The point message is appended to the point address and trimmed, then converted to the 8-bit
  // form that Visit takes.
  context_.Visit(ToOem(TrimAddress(pointUrl + BuildPointMessage(fields, code))));
}

void StatisticsReporter::SendPoint(int32_t code) {
  // Fields and address are read once, so the gate and every due point see the same snapshot even
  // if the launcher's values change meanwhile.
  const ReportFields fields = context_.Fields();
  const std::wstring point_url = context_.PointUrl();
  if (!Admit(fields, point_url, code)) return;
  // Only `code` went through the gate. Each due code TakeDue returns for this web mode and
  // first-run state is sent without a gate check of its own.
  for (const int32_t due : table_.TakeDue(code, fields.webMode, context_.FirstRun())) {
    VisitPoint(fields, point_url, due);
  }
}

void StatisticsReporter::SendSinglePoint(int32_t code) {
  const ReportFields fields = context_.Fields();
  const std::wstring point_url = context_.PointUrl();
  if (!Admit(fields, point_url, code)) return;
  VisitPoint(fields, point_url, code);
}

void StatisticsReporter::ReportProgressPoint(double fraction) {
  // TakeReached yields the thresholds this fraction has newly reached. Each goes through
  // SendPoint, so each is gated and logged on its own.
  if (!context_.Fields().isNewAccount) return;
  for (const int32_t code : progress_.TakeReached(fraction)) SendPoint(code);
}

void StatisticsReporter::SendHardwareReport(const ReportFields& fields,
                                            const std::wstring& pointUrl,
                                            const HardwareFacts& facts) {
  if (CheckGate(fields, pointUrl) != GateResult::kPass) return;
  // Unlike a point message, the hardware message is escaped for URL use before it is appended to
  // the point address.
  const std::string message = ToOem(BuildHardwareMessage(fields, facts));
  context_.Visit(ToOem(pointUrl) + EscapeForUrl(message));
}

void StatisticsReporter::RecordClientRequest(const std::wstring& path, int64_t size) {
  const std::wstring url_record = context_.UrlRecord();
  // An empty record address turns request records off; save info follows the same rule below.
  if (url_record.empty()) return;
  const std::string relative = ToOem(RelativeRequestPath(path, context_.DataDir()));
  const std::string url = BuildRecordUrl(
      url_record, relative, RequestClockText(context_.Clock(), context_.NowSeconds()), size);
  LogDebug(FromOem(url));
  context_.Visit(url);
}

void StatisticsReporter::ReportSaveInfo(const std::wstring& path) {
  const std::wstring url_save_info = context_.UrlSaveInfo();
  if (url_save_info.empty()) return;
  context_.Visit(
      BuildSaveInfoUrl(url_save_info, ToOem(RelativeRequestPath(path, context_.DataDir()))));
}

}  // namespace lumora
