// A host's "Log.dll" built with the other common Windows C++ ABI, like the
// peer beside it: GetLog returns a logger whose ninth operation the helper
// library calls with (0, category, line, 50). The library calls it from its
// connect thread too, so the record is kept in counters changed atomically.
//
//   LogCalls()  how many lines arrived
//   LogFaults() how many of them were not (0, "", "ZapnetMicroClient: ...\n", 50)

extern "C" {
int _fltused = 0;
int __cdecl _purecall() { return 0; }
}

namespace {

int calls = 0;
int faults = 0;

bool WellFormed(int kind, const wchar_t* category, const wchar_t* line, int level) {
  if (kind != 0 || level != 50 || !category || category[0] != L'\0' || !line) return false;
  const wchar_t prefix[] = L"ZapnetMicroClient: ";
  int at = 0;
  for (; prefix[at]; ++at) {
    if (line[at] != prefix[at]) return false;
  }
  while (line[at]) ++at;
  return line[at - 1] == L'\n';
}

class Logger {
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
    __atomic_fetch_add(&calls, 1, __ATOMIC_SEQ_CST);
    if (!WellFormed(kind, category, line, level)) __atomic_fetch_add(&faults, 1, __ATOMIC_SEQ_CST);
  }
};

// Constant-initialised (table pointer included): no C runtime runs
// constructors here.
constinit Logger logger;

}  // namespace

extern "C" {
__declspec(dllexport) void* __cdecl GetLog() { return &logger; }
__declspec(dllexport) int __cdecl LogCalls() { return __atomic_load_n(&calls, __ATOMIC_SEQ_CST); }
__declspec(dllexport) int __cdecl LogFaults() { return __atomic_load_n(&faults, __ATOMIC_SEQ_CST); }
}
