/*
 * Runs firewall authorization as a fixed chain of FirewallSession calls; a failing step prints its
 * line and ends the chain. AuthorizeApplication first checks the COM result, then Initialize
 * obtains the manager, policy and profile, and IsEnabled reads the collection and looks the path
 * up. Only when the path is not enabled does Add read the collection again, build a new
 * application object and add it. Each helper prints the failure of its own step, and the caller
 * then prints a second line naming the helper, so a failure inside a helper yields two lines.
 */
#include "firewall_authorization.h"

namespace lumora {
namespace {

// Follows the HRESULT rule: any negative code, with the severity bit set, is a failure, while zero
// and positive success codes pass.
constexpr bool Failed(int32_t code) { return code < 0; }

struct Printer {
  const FirewallPrinter& print;
  void Failure(const wchar_t* what, int32_t code) const { print(FirewallFailureLine(what, code)); }
  void Application(const std::wstring& path, const wchar_t* state) const {
    print(L"Authorized application " + path + L" is " + state + L" in the firewall.\n");
  }
};

// Each call needs the object the previous one obtained, so the first failure returns its code at
// once and the later steps are not tried.
int32_t Initialize(FirewallSession& session, const Printer& out) {
  int32_t result = session.CreateManager();
  if (Failed(result)) {
    out.Failure(L"CoCreateInstance", result);
    return result;
  }
  result = session.ReadLocalPolicy();
  if (Failed(result)) {
    out.Failure(L"get_LocalPolicy", result);
    return result;
  }
  result = session.ReadCurrentProfile();
  if (Failed(result)) out.Failure(L"get_CurrentProfile", result);
  return result;
}

// Whether the path is listed and enabled. A path the collection does not
// know is simply not enabled.
int32_t IsEnabled(FirewallSession& session, const std::wstring& path, const Printer& out,
                  bool* enabled) {
  *enabled = false;
  int32_t result = session.ReadAuthorizedApplications();
  if (Failed(result)) {
    out.Failure(L"get_AuthorizedApplications", result);
    return result;
  }
  // An empty path is reported as an allocation failure with E_OUTOFMEMORY instead of being passed
  // to the session.
  if (path.empty() || !session.AllocateImagePath(path)) {
    out.Failure(L"SysAllocString", kFirewallOutOfMemory);
    return kFirewallOutOfMemory;
  }
  // Any lookup failure counts as not listed: the method returns success with enabled still false,
  // so the caller goes on to Add.
  if (Failed(session.FindApplication())) {
    out.Application(path, L"disabled");
    return 0;
  }
  result = session.ReadFoundEnabled(enabled);
  if (Failed(result)) {
    out.Failure(L"get_Enabled", result);
    return result;
  }
  out.Application(path, *enabled ? L"enabled" : L"disabled");
  return 0;
}

int32_t Add(FirewallSession& session, const std::wstring& path, const std::wstring& name,
            const Printer& out) {
  int32_t result = session.ReadAuthorizedApplications();
  if (Failed(result)) {
    out.Failure(L"get_AuthorizedApplications", result);
    return result;
  }
  result = session.CreateApplication();
  if (Failed(result)) {
    out.Failure(L"CoCreateInstance", result);
    return result;
  }
  if (path.empty() || !session.AllocateImagePath(path)) {
    out.Failure(L"SysAllocString", kFirewallOutOfMemory);
    return kFirewallOutOfMemory;
  }
  result = session.PutProcessImageFileName();
  if (Failed(result)) {
    out.Failure(L"put_ProcessImageFileName", result);
    return result;
  }
  if (name.empty() || !session.AllocateName(name)) {
    out.Failure(L"SysAllocString", kFirewallOutOfMemory);
    return kFirewallOutOfMemory;
  }
  result = session.PutName();
  if (Failed(result)) {
    out.Failure(L"put_Name", result);
    return result;
  }
  result = session.AddApplication();
  if (Failed(result)) {
    out.Failure(L"Add", result);
    return result;
  }
  out.Application(path, L"now enabled");
  return result;
}

}  // namespace

std::wstring FirewallFailureLine(const wchar_t* what, int32_t code) {
  const uint32_t bits = static_cast<uint32_t>(code);
  std::wstring hex = L"0x";
  // Eight nibbles from the top, so -2147024882 (0x8007000E) prints as "0x8007000e" and 5 as
  // "0x00000005".
  for (int shift = 28; shift >= 0; shift -= 4) hex += L"0123456789abcdef"[(bits >> shift) & 0xF];
  return std::wstring(what) + L" failed: " + hex + L"\n";
}

FirewallOutcome AuthorizeApplication(FirewallSession& session, int32_t comInitResult,
                                     const std::wstring& imagePath, const std::wstring& displayName,
                                     const FirewallPrinter& print) {
  const Printer out{print};
  // RPC_E_CHANGED_MODE is negative, yet COM is already usable on this thread in another apartment,
  // so only other failures stop here.
  if (Failed(comInitResult) && comInitResult != kFirewallChangedMode) {
    out.Failure(L"CoInitializeEx", comInitResult);
    return FirewallOutcome::kNoCom;
  }
  int32_t result = Initialize(session, out);
  if (Failed(result)) {
    out.Failure(L"WindowsFirewallInitialize", result);
    return FirewallOutcome::kInitializeFailed;
  }
  bool enabled = false;
  result = IsEnabled(session, imagePath, out, &enabled);
  if (Failed(result)) {
    out.Failure(L"WindowsFirewallAppIsEnabled", result);
    return FirewallOutcome::kQueryFailed;
  }
  if (enabled) return FirewallOutcome::kAlreadyEnabled;
  result = Add(session, imagePath, displayName, out);
  if (Failed(result)) {
    out.Failure(L"WindowsFirewallAddApp", result);
    return FirewallOutcome::kAddFailed;
  }
  return FirewallOutcome::kAdded;
}

}  // namespace lumora
