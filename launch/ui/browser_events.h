// What the web browser control's events do, by dispatch identifier, apart
// from the COM plumbing: the Win32 sink (browser_win) turns the event's
// parameters into BrowserEventArg values and calls DispatchBrowserEvent.
// Main thread (the control fires its events there).
#pragma once

#include <string>
#include <vector>

namespace lumora {

// The browser events acted on (the control's dispatch identifiers).
enum BrowserEventId : int {
  kEventStatusTextChange = 102,
  kEventTitleChange = 113,
  kEventBeforeNavigate2 = 250,
  kEventNewWindow2 = 251,
  kEventDocumentComplete = 259,
};

// One event parameter: its text when it is a string (directly or through a
// reference), otherwise nothing.
struct BrowserEventArg {
  bool isText = false;
  std::wstring text;
};
// The parameters in the order the event declares them (the reverse of the
// order COM passes them in).
using BrowserEventArgs = std::vector<BrowserEventArg>;

// What an event reaches outside the rules: the window's handlers, the
// control, the setting and the shell.
class BrowserEventTarget {
 public:
  virtual ~BrowserEventTarget() = default;
  virtual void OnTitleChanged(const std::wstring& title) = 0;
  virtual void OnBeforeNavigate(const std::wstring& address) = 0;
  virtual void OnDocumentComplete(const std::wstring& address) = 0;
  // Navigates this browser again.
  virtual void Navigate(const std::wstring& address) = 0;
  // Config "ieopen" is "true".
  virtual bool IeOpen() = 0;
  // Opens an address outside the launcher (OpenUrl).
  virtual void OpenUrl(const std::wstring& address) = 0;
};

// Shared by every browser of the process: the last status text (the address
// a page that asks for a new window means) and the address a refresh is
// pending for.
struct BrowserSharedState {
  std::wstring lastStatusText;
  std::wstring refreshAddress;
};

// One browser's own state.
struct BrowserState {
  bool refreshPending = false;
};

// Asks `browser` to load `address` once more when its document completes.
void RequestRefresh(BrowserState& browser, BrowserSharedState& shared, const std::wstring& address);

enum class BrowserEventStatus {
  kOk,
  kInvalidArgument,  // no parameters at all
};
struct BrowserEventOutcome {
  BrowserEventStatus status = BrowserEventStatus::kOk;
  // New window only: cancel the control's own window (its Cancel argument).
  bool cancel = false;
};

// 102 keeps the status text; 113 passes a text title to OnTitleChanged; 250
// passes the target address to OnBeforeNavigate; 251 with ieopen and a web
// address as the last status text cancels the control's window and opens
// that address outside (otherwise the control opens it); 259 logs
// "页面加载完毕:" + address, reloads the address when a refresh is pending
// for exactly it ("开始刷新页面:" + address), clears the pending refresh and
// calls OnDocumentComplete. Other identifiers, and events whose parameter is
// missing or not text, do nothing. `args` null: kInvalidArgument.
BrowserEventOutcome DispatchBrowserEvent(int id, const BrowserEventArgs* args,
                                         BrowserState& browser, BrowserSharedState& shared,
                                         BrowserEventTarget& target);

}  // namespace lumora
