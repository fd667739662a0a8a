#include "client_args.h"

namespace lumora::democlient {
namespace {

constexpr wchar_t kSwitch[] = L"-popupwindow";

const wchar_t* const kFieldNames[kClientFieldCount] = {
    L"key",        L"pwd",      L"hwnd",         L"ip",
    L"port",       L"rectid",   L"localport",    L"launcherversion",
    L"servername", L"pf",       L"os",           L"wb",
    L"loginkind",  L"fcm",      L"exts",         L"sign",
    L"time",       L"pfkey",    L"isNewAccount", L"videomemory",
    L"version",    L"loginType"};

// Leading decimal digits (an optional "-" first); anything after them is
// ignored, nothing at all gives 0. Saturates instead of overflowing.
int64_t LeadingDecimal(const std::wstring& text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == L' ') ++pos;
  const bool negative = pos < text.size() && text[pos] == L'-';
  if (negative) ++pos;
  int64_t value = 0;
  for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos) {
    if (value > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;
    value = value * 10 + (text[pos] - L'0');
  }
  return negative ? -value : value;
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::wstring::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

ClientArgs ParseClientArgs(const std::wstring& command_line) {
  ClientArgs args;
  const size_t at = command_line.find(kSwitch);
  if (at == std::wstring::npos) return args;
  args.has_switch = true;
  size_t start = at + (sizeof(kSwitch) / sizeof(wchar_t) - 1);
  // Exactly one space follows the switch; a field may itself start with one.
  if (start < command_line.size() && command_line[start] == L' ') ++start;
  std::wstring rest = command_line.substr(start);
  // Started from a shell, the whole text may arrive as one quoted argument.
  if (at > 0 && command_line[at - 1] == L'"' && !rest.empty() && rest.back() == L'"') {
    rest.pop_back();
  }
  args.fields = Split(rest, L';');

  // Handles are printed as signed or unsigned 32-bit numbers; keep the bits.
  args.launcher_window = static_cast<uint32_t>(LeadingDecimal(args.Field(kFieldLauncherWindow)));
  const int64_t port = LeadingDecimal(args.Field(kFieldLocalPort));
  args.local_port = port >= 1 && port <= 65535 ? static_cast<int>(port) : 0;
  return args;
}

std::wstring DescribeClientArgs(const ClientArgs& args) {
  std::wstring line;
  for (size_t i = 0; i < args.fields.size(); ++i) {
    if (i) line += L' ';
    if (i < kClientFieldCount) {
      line += kFieldNames[i];
    } else {
      line += L"extra" + std::to_wstring(i + 1);
    }
    line += L'=';
    line += i == kFieldPwd && !args.fields[i].empty() ? L"***" : args.fields[i];
  }
  return line;
}

}  // namespace lumora::democlient
