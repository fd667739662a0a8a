// A stand-in for a host's "Log.dll": GetLog returns a logger whose ninth
// operation records what the helper library hands it.
#include <windows.h>

#include <mutex>
#include <string>

namespace {

std::mutex lock;  // the library logs from its connect thread too
std::wstring recorded;

class FakeLogger {
 public:
  virtual void Reserved0() {}
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual void Reserved3() {}
  virtual void Reserved4() {}
  virtual void Reserved5() {}
  virtual void Reserved6() {}
  virtual void Reserved7() {}
  virtual void Write(int kind, const wchar_t* category, const wchar_t* line, int level) {
    std::lock_guard<std::mutex> hold(lock);
    recorded += std::to_wstring(kind) + L"|" + (category ? category : L"(null)") + L"|" +
                std::to_wstring(level) + L"|" + (line ? line : L"(null)");
  }
};

FakeLogger logger;

}  // namespace

extern "C" __declspec(dllexport) FakeLogger* GetLog() { return &logger; }
// Every recorded call as "kind|category|level|line" (lines end in "\n").
extern "C" __declspec(dllexport) const wchar_t* FakeLogText() {
  std::lock_guard<std::mutex> hold(lock);
  static std::wstring copy;
  copy = recorded;
  return copy.c_str();
}
