/*
 * Reads the display adapter's memory through WMI and converts it from bytes to MiB, giving 0 when
 * any step fails. COM is initialised for this call, and the interfaces are released inside an
 * inner block so they are gone before COM is uninitialised.
 */
#include "video_memory_win.h"

#define _WIN32_DCOM
#include <windows.h>
#include <wbemidl.h>

namespace lumora {
namespace {

// Releases its interface when the scope ends; operator& hands out the slot so a COM call can fill
// it.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() { return p; }
};

}  // namespace

uint32_t QueryVideoMemoryMiB() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uint32_t result = 0;
  {
    ComPtr<IWbemLocator> locator;
    ComPtr<IWbemServices> services;
    ComPtr<IEnumWbemClassObject> rows;
    BSTR root = SysAllocString(L"ROOT\\CIMV2");
    BSTR language = SysAllocString(L"WQL");
    BSTR query = SysAllocString(L"SELECT AdapterRAM FROM Win32_VideoController");
    if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWbemLocator, reinterpret_cast<void**>(&locator))) &&
        SUCCEEDED(locator->ConnectServer(root, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                         &services)) &&
        SUCCEEDED(CoSetProxyBlanket(services.p, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                    RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                    EOAC_NONE)) &&
        SUCCEEDED(services->ExecQuery(language, query,
                                      WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                      nullptr, &rows))) {
      ComPtr<IWbemClassObject> row;
      ULONG count = 0;
      // Only the first adapter row is read, waiting at most 5000 ms for it.
      if (rows->Next(5000, 1, &row, &count) == S_OK && count == 1) {
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(row->Get(L"AdapterRAM", 0, &value, nullptr, nullptr))) {
          if (value.vt == VT_I4 || value.vt == VT_UI4) {
            // Divides by 2^20: 2147483648 bytes gives 2048 MiB.
            result = static_cast<uint32_t>(value.ulVal) / 1048576u;
          }
        }
        VariantClear(&value);
      }
    }
    SysFreeString(root);
    SysFreeString(language);
    SysFreeString(query);
  }
  // S_FALSE, meaning COM was already initialised, still counts as success and must be balanced; a
  // failed initialisation is not.
  if (SUCCEEDED(init)) CoUninitialize();
  return result;
}

}  // namespace lumora
