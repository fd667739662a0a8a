// The machine's facts for the hardware report: the processor name from the
// registry, the video adapter from WMI, the real version numbers from
// ntdll (a compatibility layer does not change them) and the memory size.
#define _WIN32_DCOM
#include <windows.h>
#include <wbemidl.h>

#include "hardware_facts.h"

namespace lumora {
namespace {

// How long WMI may take to hand over each adapter.
constexpr long kAdapterWaitMs = 10000;

// Holds one COM interface pointer, releases it on destruction and cannot be copied, so each
// reference is released once. Out exposes the raw slot for a COM call to fill, and each instance
// here is filled at most once.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Owns a BSTR made from a C string and frees it on destruction; a failed allocation leaves null,
// which SysFreeString accepts.
class Bstr {
 public:
  explicit Bstr(const wchar_t* text) : value_(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return value_; }

 private:
  BSTR value_;
};

// Reads the first processor's name string; returns empty when the key cannot be opened or the
// value is missing or not REG_SZ.
std::wstring ProcessorName() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                    KEY_READ, &key) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t buffer[256] = {};
  DWORD type = 0;
  DWORD bytes = sizeof buffer - sizeof(wchar_t);  // room for a terminator it may lack
  std::wstring name;
  if (RegQueryValueExW(key, L"ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                       &bytes) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // bytes now holds the size actually written; the copy is cut at the first terminator, so a
    // stored "\0" and anything after it are dropped.
    name.assign(buffer, bytes / sizeof(wchar_t));
    const size_t end = name.find(L'\0');
    if (end != std::wstring::npos) name.resize(end);
  }
  RegCloseKey(key);
  return name;
}

void QueryVideoAdapter(HardwareFacts& facts) {
  // The query is tried whatever this returns; CoUninitialize runs only when this call succeeded,
  // so it balances only this call and not a thread already set up elsewhere.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    ComPtr<IWbemLocator> locator;
    ComPtr<IWbemServices> services;
    ComPtr<IEnumWbemClassObject> rows;
    const Bstr root(L"root\\cimv2");
    const Bstr language(L"WQL");
    const Bstr query(L"SELECT Description, AdapterRAM FROM Win32_VideoController");
    HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWbemLocator, reinterpret_cast<void**>(locator.Out()));
    if (SUCCEEDED(result)) {
      result = locator->ConnectServer(root.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.Out());
    }
    if (SUCCEEDED(result)) {
      result = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                 EOAC_NONE);
    }
    if (SUCCEEDED(result)) {
      result = services->ExecQuery(language.Get(), query.Get(),
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   rows.Out());
    }
    // The last adapter listed wins.
    while (SUCCEEDED(result) && rows.Get()) {
      IWbemClassObject* row = nullptr;
      ULONG returned = 0;
      // Waits at most kAdapterWaitMs for each row; a timeout with no row, an error or the end of
      // the rows stops the loop and keeps what earlier rows set.
      if (FAILED(rows->Next(kAdapterWaitMs, 1, &row, &returned)) || returned == 0 || !row) break;
      VARIANT value;
      VariantInit(&value);
      if (SUCCEEDED(row->Get(L"Description", 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
          value.bstrVal) {
        facts.videoAdapter = value.bstrVal;
      }
      VariantClear(&value);
      if (SUCCEEDED(row->Get(L"AdapterRAM", 0, &value, nullptr, nullptr))) {
        if (value.vt == VT_I4 || value.vt == VT_UI4) {
          // Bytes to whole MiB, rounded down: 536870912 gives 512.
          facts.videoMemoryMiB = static_cast<uint32_t>(value.ulVal) / 1048576u;
        }
      }
      VariantClear(&value);
      row->Release();
    }
  }
  if (SUCCEEDED(init)) CoUninitialize();
}

OsVersion RealOsVersion() {
  OsVersion version;
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  using NumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  // Looked up at run time because the export may be absent; the cast goes through void* to convert
  // the looked-up address to the function type.
  const auto numbers = ntdll ? reinterpret_cast<NumbersFn>(reinterpret_cast<void*>(
                                   GetProcAddress(ntdll, "RtlGetNtVersionNumbers")))
                             : nullptr;
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
  if (numbers) {
    numbers(&major, &minor, &build);
  } else {
    // Older systems lack the export; their reported version is the real one.
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExW(&info)) {
      // Only this path sets nt; when the export exists, the field keeps its default of true.
      version.nt = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
      major = info.dwMajorVersion;
      minor = info.dwMinorVersion;
    }
#pragma GCC diagnostic pop
  }
  version.major = major;
  version.minor = minor;
  // The product type and architecture are not shimmed.
  OSVERSIONINFOEXW extended{};
  extended.dwOSVersionInfoSize = sizeof extended;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&extended))) {
    version.workstation = extended.wProductType == VER_NT_WORKSTATION;
  }
#pragma GCC diagnostic pop
  // Nonzero only on Server 2003 R2, where OsName uses it to choose the R2 name.
  version.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  SYSTEM_INFO system{};
  // The native variant reports the machine's architecture even to a 32-bit process under WOW64, so
  // x64 is set there too.
  GetNativeSystemInfo(&system);
  version.x64 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
  return version;
}

}  // namespace

HardwareFacts QueryHardwareFacts() {
  HardwareFacts facts;
  facts.processorName = ProcessorName();
  QueryVideoAdapter(facts);
  facts.osName = OsName(RealOsVersion());
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  // A failed memory query reports 0 bytes, which gives "0.00".
  facts.physicalMemory = FormatMemoryGiB(GlobalMemoryStatusEx(&memory) ? memory.ullTotalPhys : 0);
  return facts;
}

}  // namespace lumora
