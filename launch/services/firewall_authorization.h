// Adding a program to the Windows Firewall's authorized applications of the
// current profile, so that the firewall neither blocks it nor asks the
// player. Best effort: every failure is printed to standard output (a
// windowed program's output goes nowhere unless redirected) and the caller
// carries on; nothing reaches the log.
//
// The steps and their printed lines are here; the COM calls sit behind
// FirewallSession (firewall_session_win.cpp), so the order and every failure
// line can be checked against a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lumora {

// HRESULT values as plain numbers, so the portable code can test and print
// them.
constexpr int32_t kFirewallOutOfMemory = static_cast<int32_t>(0x8007000E);  // E_OUTOFMEMORY
constexpr int32_t kFirewallChangedMode = static_cast<int32_t>(0x80010106);  // RPC_E_CHANGED_MODE

// One conversation with the firewall. Every call returns an HRESULT
// (negative: failed). The session owns the objects and system strings it
// obtains and releases all of them when destroyed, whatever step failed.
class FirewallSession {
 public:
  virtual ~FirewallSession() = default;
  // The firewall manager object (in-process server).
  virtual int32_t CreateManager() = 0;
  virtual int32_t ReadLocalPolicy() = 0;
  virtual int32_t ReadCurrentProfile() = 0;
  // The current profile's authorized applications; a second call reads the
  // collection again.
  virtual int32_t ReadAuthorizedApplications() = 0;
  // System strings for the image path and the display name; false when one
  // cannot be allocated.
  virtual bool AllocateImagePath(const std::wstring& path) = 0;
  virtual bool AllocateName(const std::wstring& name) = 0;
  // Looks the image path up in the collection; a failure means "not listed".
  virtual int32_t FindApplication() = 0;
  virtual int32_t ReadFoundEnabled(bool* enabled) = 0;
  // A new authorized-application object, its two properties, and its
  // addition to the collection.
  virtual int32_t CreateApplication() = 0;
  virtual int32_t PutProcessImageFileName() = 0;
  virtual int32_t PutName() = 0;
  virtual int32_t AddApplication() = 0;
};

// Receives each printed line, "\n" included.
using FirewallPrinter = std::function<void(const std::wstring& line)>;

enum class FirewallOutcome {
  kNoCom,             // COM failed on the calling thread; nothing tried
  kInitializeFailed,  // no manager, policy or profile
  kAlreadyEnabled,    // listed and enabled: nothing added
  kQueryFailed,       // the enabled query failed
  kAdded,
  kAddFailed,
};

// `comInitResult` is what the calling thread's CoInitializeEx returned (a
// thread already in another apartment, RPC_E_CHANGED_MODE, still has COM).
// An empty path or display name cannot become a system string and fails as
// an allocation would.
FirewallOutcome AuthorizeApplication(FirewallSession& session, int32_t comInitResult,
                                     const std::wstring& imagePath, const std::wstring& displayName,
                                     const FirewallPrinter& print);

// "<what> failed: 0x%08lx\n" with the code in lower-case hex.
std::wstring FirewallFailureLine(const wchar_t* what, int32_t code);

}  // namespace lumora
