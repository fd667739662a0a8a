// Statistics reporting as the rest of the launcher reaches it. The services
// room implements these (launch/services/statistics_win.cpp).
//
// Threads: the point, progress and record functions belong to the main
// thread (workers post to it); none of them waits for the network.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lumora {

// A milestone and every earlier one not delivered yet (gate applies).
void SendStatisticsPoint(int32_t code);
// A point outside the milestone table: 501, 9998, 9999 and the client's own.
void SendSingleStatisticsPoint(int32_t code);
// Overall download progress, 0..1: the 801-804 thresholds.
void ReportStatisticsProgress(double fraction);
// The new-account hardware report; the machine is queried on a worker.
// Only the first call in a process sends.
void StartHardwareReport();
// A file the game client asked for, and its size (setting "urlRecord").
void RecordStatisticsRequest(const std::wstring& path, int64_t size);
// A file the engine found for the client (setting "urlSaveInfo").
void ReportStatisticsSaveInfo(const std::wstring& path);
// Waits at most `limit` for the queued requests to go out; true when they
// did. For the crash handler, which has no later moment to send them.
bool WaitForStatisticsSent(std::chrono::milliseconds limit);
// Shutdown: gives queued requests a short time to go out, then stops the
// sender. Main thread, once the window is going away.
void StopStatistics();

}  // namespace lumora
