// The texts the statistics service receives, and the gate in front of every
// point and the hardware report. Pure functions of the values passed in.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// The player and launcher values every message carries.
struct ReportFields {
  std::wstring userId;  // `key`, or `ID` when `key` is empty
  std::wstring pf;
  std::wstring rectid;
  std::wstring wb;
  std::wstring isie;
  std::wstring os;
  bool isNewAccount = false;
  bool webMode = false;
  bool relogin = false;               // the client asked for a relogin
  bool existingDataDirectory = true;  // false when the directory was newly placed
};

// The facts the hardware report adds.
struct HardwareFacts {
  std::wstring processorName;
  std::wstring videoAdapter;
  uint32_t videoMemoryMiB = 0;
  std::wstring osName;
  std::wstring physicalMemory;  // "8.00"
};

enum class GateResult { kPass, kNoUserId, kOldAccount, kBadAddress };

// The checks, in order: a user id, a new account, a `pointurl` that starts
// with "http".
GateResult CheckGate(const ReportFields& fields, const std::wstring& pointUrl);

// The log line for a refusal (empty for kPass): the code for the first two,
// the address for a bad address.
std::wstring GateRefusalLine(GateResult result, int32_t code, const std::wstring& pointUrl);

// "web" after a relogin or in web mode, "desk" otherwise.
std::wstring StatisticsMarker(const ReportFields& fields);

// The point message (appended to `pointurl` as it is, no escaping).
std::wstring BuildPointMessage(const ReportFields& fields, int32_t code);

// The hardware report before escaping.
std::wstring BuildHardwareMessage(const ReportFields& fields, const HardwareFacts& facts);

// `address` without leading and trailing blanks, carriage returns and line
// feeds.
std::wstring TrimAddress(const std::wstring& address);

// libcurl's escaping of 8-bit text: every byte but letters, digits and
// "-._~" becomes %XX. Empty when libcurl cannot allocate.
std::string EscapeForUrl(const std::string& text);

}  // namespace lumora
