// One browser window: an outer window with our "AtlAxWin100" host child
// (ax_host_win) holding the system's web browser control, and the sink of
// the control's events. Main thread.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <ocidl.h>

#include <functional>
#include <memory>
#include <string>

#include "browser_events.h"

namespace lumora {

class CBrowser;

using BrowserHandler = std::function<void(const std::wstring&)>;

// The control site's partner: reaches the control, sets its properties,
// receives its events (DWebBrowserEvents2) and navigates it. Lives inside
// its CBrowser; not reference-counted (AddRef and Release answer 1), so the
// CBrowser unadvises before it goes away.
class CMSBrowser : public IDispatch {
 public:
  explicit CMSBrowser(CBrowser* owner) : owner_(owner) {}
  CMSBrowser(const CMSBrowser&) = delete;
  CMSBrowser& operator=(const CMSBrowser&) = delete;

  // IUnknown and IDispatch (answers for IDispatch and DWebBrowserEvents2).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override;
  virtual ~CMSBrowser();

  // Takes the control out of `host`, sets its properties and connects the
  // event sink. False (and logged) when the host holds no usable control.
  bool Attach(HWND host);
  // Disconnects the sink and lets go of the control.
  void Detach();
  // Navigates with empty flags, target, post data and headers.
  bool Navigate(const std::wstring& address);

  HWND HostWindow() const { return host_window_; }
  bool HasControl() const { return web_ != nullptr; }
  // Inside one of the control's events (the browser must not be deleted).
  bool InEvent() const { return event_depth_ > 0; }
  BrowserState& State() { return state_; }

 private:
  HWND host_window_ = nullptr;
  IWebBrowser2* web_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
  CBrowser* owner_;
  BrowserState state_;  // the refresh-pending flag
  int event_depth_ = 0;
};

// One browser window and its handlers. Made by CreateBrowserWindow.
class CBrowser {
 public:
  CBrowser() : site(this) {}
  CBrowser(const CBrowser&) = delete;
  CBrowser& operator=(const CBrowser&) = delete;
  // Disconnects the control and destroys the windows that still exist.
  virtual ~CBrowser();

  CMSBrowser site;
  HWND window = nullptr;
  BrowserHandler beforeNavigate;
  BrowserHandler titleChanged;
  BrowserHandler documentComplete;
};

// The browser control's identification given to the host window.
constexpr wchar_t kWebBrowserControlId[] = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";

// Registers the window class `className` (once), creates the outer window
// (`style`, owned by `owner`, default position and size) and the host child
// filling its client area, and attaches the control. Null when a window
// could not be made; a browser whose control failed is returned (it shows
// nothing and logs its navigations).
std::unique_ptr<CBrowser> CreateBrowserWindow(const std::wstring& title,
                                              const std::wstring& className, DWORD style,
                                              HWND owner, HINSTANCE instance);

// Opens an address outside the launcher: nothing when empty; with config
// "ieopen" "true" in Internet Explorer, otherwise with the shell's "open".
void OpenUrl(const std::wstring& address);

// The events' state shared by every browser of the process.
BrowserSharedState& SharedBrowserState();

// The outer windows' procedure: WM_DESTROY answers 0, WM_PAINT validates,
// Alt+F4 (WM_SYSKEYDOWN with VK_F4) answers 1, the rest is default.
LRESULT CALLBACK BrowserWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace lumora
