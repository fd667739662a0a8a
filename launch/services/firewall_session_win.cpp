/*
 * Implements FirewallSession over the COM firewall interfaces, and supplies the console printer
 * and the entry point that runs AuthorizeApplication on a fresh session. Each step stores its
 * result in a ComPtr member that the next step reads. A step whose prerequisite object is absent
 * returns E_POINTER instead of dereferencing null. The session lives on the stack of
 * AuthorizeApplicationInFirewall, so every object and string it gathered is released when that
 * call returns.
 */
#include "firewall_session_win.h"

#include <windows.h>
#include <netfw.h>
#include <objbase.h>

#include <cstdio>

#include "com_ptr_win.h"
#include "text.h"

namespace lumora {
namespace {

// The classes and interfaces as Microsoft documents them (MinGW's uuid
// library lacks them).
constexpr GUID kNetFwMgrClass = {
    0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
constexpr GUID kNetFwMgrInterface = {
    0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
constexpr GUID kAuthorizedApplicationClass = {
    0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
constexpr GUID kAuthorizedApplicationInterface = {
    0xB5E64FFA, 0xC2C5, 0x444E, {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};

class WindowsFirewallSession : public FirewallSession {
 public:
  int32_t CreateManager() override {
    // The manager is loaded into this process; where no such firewall exists this call fails, and
    // AuthorizeApplication ends with kInitializeFailed.
    return CoCreateInstance(kNetFwMgrClass, nullptr, CLSCTX_INPROC_SERVER, kNetFwMgrInterface,
                            manager_.OutVoid());
  }
  // A stub that reports success without an object must not crash us.
  int32_t ReadLocalPolicy() override {
    return manager_ ? manager_->get_LocalPolicy(policy_.Out()) : E_POINTER;
  }
  int32_t ReadCurrentProfile() override {
    return policy_ ? policy_->get_CurrentProfile(profile_.Out()) : E_POINTER;
  }
  int32_t ReadAuthorizedApplications() override {
    return profile_ ? profile_->get_AuthorizedApplications(applications_.Out()) : E_POINTER;
  }
  bool AllocateImagePath(const std::wstring& path) override { return image_path_.Assign(path); }
  bool AllocateName(const std::wstring& name) override { return name_.Assign(name); }
  int32_t FindApplication() override {
    if (!applications_) return E_POINTER;
    const HRESULT result = applications_->Item(image_path_.Get(), found_.Out());
    // Item can succeed without handing back an object; that case becomes E_POINTER, so the caller
    // treats the path as not listed.
    return SUCCEEDED(result) && !found_ ? E_POINTER : result;
  }
  int32_t ReadFoundEnabled(bool* enabled) override {
    if (!found_) return E_POINTER;
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT result = found_->get_Enabled(&value);
    // Written only on success, so a failing query leaves the caller's false in place.
    if (SUCCEEDED(result)) *enabled = value != VARIANT_FALSE;
    return result;
  }
  int32_t CreateApplication() override {
    return CoCreateInstance(kAuthorizedApplicationClass, nullptr, CLSCTX_INPROC_SERVER,
                            kAuthorizedApplicationInterface, added_.OutVoid());
  }
  int32_t PutProcessImageFileName() override {
    return added_ ? added_->put_ProcessImageFileName(image_path_.Get()) : E_POINTER;
  }
  int32_t PutName() override { return added_ ? added_->put_Name(name_.Get()) : E_POINTER; }
  int32_t AddApplication() override {
    // Needs both the collection from ReadAuthorizedApplications and the object from
    // CreateApplication; either one missing gives E_POINTER.
    return applications_ && added_ ? applications_->Add(added_.Get()) : E_POINTER;
  }

 private:
  // Members go in reverse: the objects first, then the strings.
  SystemString image_path_;
  SystemString name_;
  ComPtr<INetFwMgr> manager_;
  ComPtr<INetFwPolicy> policy_;
  ComPtr<INetFwProfile> profile_;
  ComPtr<INetFwAuthorizedApplications> applications_;
  ComPtr<INetFwAuthorizedApplication> found_;
  ComPtr<INetFwAuthorizedApplication> added_;
};

}  // namespace

void PrintFirewallLine(const std::wstring& line) {
  // Converted to the OEM code page, written as raw bytes, and flushed at once, so each line shows
  // without waiting for the buffer to fill.
  const std::string text = ToOem(line);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

FirewallOutcome AuthorizeApplicationInFirewall(int32_t comInitResult, const std::wstring& imagePath,
                                               const std::wstring& displayName,
                                               const FirewallPrinter& print) {
  WindowsFirewallSession session;
  return AuthorizeApplication(session, comInitResult, imagePath, displayName, print);
}

}  // namespace lumora
