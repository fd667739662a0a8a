#include "log_utility_win.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "procmsg_win.h"

namespace lumora {

// The host's logger object as Log.dll's GetLog returns it: only the ninth
// operation is ours to call. Outside any anonymous namespace on purpose:
// the implementation lives in another module, and the compiler must not
// conclude from this file alone that nothing implements it.
class IHostLogger {
 public:
  virtual void Reserved0() = 0;
  virtual void Reserved1() = 0;
  virtual void Reserved2() = 0;
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  virtual void Reserved5() = 0;
  virtual void Reserved6() = 0;
  virtual void Reserved7() = 0;
  virtual void Write(int kind, const wchar_t* category, const wchar_t* line, int level) = 0;

 protected:
  ~IHostLogger() = default;
};

using GetLogFn = IHostLogger*(__cdecl*)();

template <class Derived>
std::wstring LogHelpImpl<Derived>::Compose(const wchar_t* format, va_list args) {
  std::vector<wchar_t> buffer(kLineCapacity, L'\0');
  static const wchar_t kPrefix[] = L"ZapnetMicroClient: ";
  const int prefix = static_cast<int>(wcslen(kPrefix));
  std::copy(kPrefix, kPrefix + prefix, buffer.begin());
  // Leave room for the line break and the terminator.
  const int room = kLineCapacity - prefix - 2;
  int written = _vsnwprintf(buffer.data() + prefix, room, format, args);
  if (written < 0 || written >= room) written = room - 1;
  buffer[prefix + written] = L'\n';
  buffer[prefix + written + 1] = L'\0';
  return std::wstring(buffer.data());
}

void CLogUtility::Deliver(const std::wstring& line) {
  HMODULE log_module = GetModuleHandleW(L"Log.dll");
  if (!log_module) {
    OutputDebugStringW(line.c_str());
    return;
  }
  auto get_log =
      reinterpret_cast<GetLogFn>(reinterpret_cast<void*>(GetProcAddress(log_module, "GetLog")));
  if (!get_log) {
    OutputDebugStringA("[zapgame]get log proc failed!");
    OutputDebugStringW(line.c_str());
    return;
  }
  if (IHostLogger* logger = get_log()) {
    logger->Write(0, category_.c_str(), line.c_str(), kDefaultLevel);
  }
}

CLogUtility& LibraryLog() {
  static CLogUtility* instance = new CLogUtility;  // lives until the process ends
  return *instance;
}

void LogLine(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  LibraryLog().Write(format, args);
  va_end(args);
}

void TraceA(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  OutputDebugStringA(buffer);
}

void TraceW(const wchar_t* format, ...) {
  wchar_t buffer[1024];
  va_list args;
  va_start(args, format);
  _vsnwprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
  va_end(args);
  buffer[sizeof buffer / sizeof buffer[0] - 1] = L'\0';
  OutputDebugStringW(buffer);
}

}  // namespace lumora
