// The library log: lines "ZapnetMicroClient: <text>\n" handed to the host's
// logging module "Log.dll" when the host has loaded it (the library never
// loads it), otherwise written to the debugger output.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

namespace lumora {

// Told when the host's log switch changes level.
class ILogSwitchLevelChangeAware {
 public:
  virtual void SetLevel(LONG level) = 0;
  virtual void SetSecondLevel(LONG level) = 0;
  virtual ~ILogSwitchLevelChangeAware() = default;
};

template <class Derived>
class LogHelpImpl : public ILogSwitchLevelChangeAware {
 public:
  void SetLevel(LONG level) override { level_ = level; }
  void SetSecondLevel(LONG level) override { second_level_ = level; }

  // Formats and delivers one line; never fails the caller.
  void Write(const wchar_t* format, va_list args) {
    static_cast<Derived*>(this)->Deliver(Compose(format, args));
  }

 protected:
  static constexpr int kLineCapacity = 16384;
  static constexpr LONG kDefaultLevel = 50;

  std::wstring Compose(const wchar_t* format, va_list args);

  LONG level_ = kDefaultLevel;
  LONG second_level_ = kDefaultLevel;
  std::wstring category_;
  std::wstring switch_name_ = L"DefaultSwitch";
};

class CLogUtility final : public LogHelpImpl<CLogUtility> {
 public:
  void Deliver(const std::wstring& line);
};

// The single instance, created on first use and never deleted.
CLogUtility& LibraryLog();

}  // namespace lumora
