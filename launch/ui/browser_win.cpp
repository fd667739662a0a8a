/*
 * Hosts the system web browser control inside a launcher window and turns its COM events into
 * calls on the portable dispatcher. CreateBrowserWindow registers the outer class and makes the
 * outer window and a host child; CMSBrowser::Attach then takes the control from the host, sets its
 * properties and advises itself as the DWebBrowserEvents2 sink. Each Invoke converts the
 * parameters to text, dispatches through a per-call EventTarget that forwards to the CBrowser's
 * handlers, and writes the cancel flag back for a new window. Teardown runs the other way: Detach
 * unadvises and releases the control, then the windows are destroyed.
 */
#include "browser_win.h"

#include <exdispid.h>
#include <oleauto.h>
#include <shellapi.h>

#include <exception>

#include "ax_host_win.h"
#include "browser_rules.h"
#include "config_store.h"
#include "log.h"

namespace lumora {
namespace {

// The text of one event parameter: a string, a string by reference, or a
// variant by reference holding a string (BeforeNavigate2's URL).
BrowserEventArg ArgOf(const VARIANTARG& arg) {
  const VARIANT* value = &arg;
  // A variant passed by reference is unwrapped one level; a null inner pointer yields a non-text
  // argument.
  if (arg.vt == (VT_BYREF | VT_VARIANT)) {
    if (!arg.pvarVal) return {};
    value = arg.pvarVal;
  }
  BSTR text = nullptr;
  if (value->vt == VT_BSTR) {
    text = value->bstrVal;
  } else if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal) {
    text = *value->pbstrVal;
  } else {
    return {};
  }
  // A null BSTR still counts as text, read as empty; SysStringLen gives the stored length, so
  // embedded nulls are kept.
  return {true, text ? std::wstring(text, SysStringLen(text)) : std::wstring()};
}

// COM passes the parameters last first.
BrowserEventArgs ArgsOf(const DISPPARAMS& params) {
  BrowserEventArgs args;
  if (!params.rgvarg) return args;
  args.reserve(params.cArgs);
  // Reverses COM's order: with two parameters, rgvarg[1] becomes args[0] and rgvarg[0] becomes
  // args[1], matching the dispatcher's 1-based declaration positions.
  for (UINT i = params.cArgs; i > 0; --i) args.push_back(ArgOf(params.rgvarg[i - 1]));
  return args;
}

// NewWindow2(ppDisp, Cancel): Cancel is the last parameter, rgvarg[0].
void CancelNewWindow(DISPPARAMS& params) {
  if (params.cArgs < 1 || !params.rgvarg) return;
  VARIANTARG& cancel = params.rgvarg[0];
  // Only a by-reference VARIANT_BOOL can be written back; any other shape leaves the control to
  // open its own window.
  if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal) *cancel.pboolVal = VARIANT_TRUE;
}

// Built on the stack for each Invoke and holding references only, so it is valid just for that
// call.
class EventTarget : public BrowserEventTarget {
 public:
  EventTarget(CBrowser& browser, CMSBrowser& site) : browser_(browser), site_(site) {}
  void OnTitleChanged(const std::wstring& title) override {
    if (browser_.titleChanged) browser_.titleChanged(title);
  }
  void OnBeforeNavigate(const std::wstring& address) override {
    if (browser_.beforeNavigate) browser_.beforeNavigate(address);
  }
  void OnDocumentComplete(const std::wstring& address) override {
    if (browser_.documentComplete) browser_.documentComplete(address);
  }
  void Navigate(const std::wstring& address) override { site_.Navigate(address); }
  // Config is read on every new-window event, so a changed "ieopen" applies from the next one.
  bool IeOpen() override { return Config().GetBool(L"ieopen"); }
  void OpenUrl(const std::wstring& address) override;

 private:
  CBrowser& browser_;
  CMSBrowser& site_;
};

// The qualified name reaches the free function below rather than this member, which would call
// itself.
void EventTarget::OpenUrl(const std::wstring& address) { lumora::OpenUrl(address); }

void RegisterBrowserClass(const std::wstring& className, HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // A class already registered for this instance is reused, so a second browser with the same
  // title does not register it again.
  if (GetClassInfoExW(instance, className.c_str(), &existing)) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = BrowserWindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(2));
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  window_class.lpszClassName = className.c_str();
  RegisterClassExW(&window_class);
}

}  // namespace

HRESULT CMSBrowser::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // Every accepted interface gets the same IDispatch pointer; nothing is counted, since AddRef
  // answers 1.
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT CMSBrowser::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                           UINT*) {
  if (!params) return E_INVALIDARG;
  const BrowserEventArgs args = ArgsOf(*params);
  EventTarget target(*owner_, *this);
  // The depth lets InEvent tell the owner to defer deleting this browser; it is decremented after
  // the try because the catch absorbs the exception.
  ++event_depth_;
  BrowserEventOutcome outcome;
  try {
    outcome = DispatchBrowserEvent(id, &args, state_, SharedBrowserState(), target);
  } catch (const std::exception&) {
    // Nothing may leave a COM call; the event is dropped.
    LogError(L"浏览器事件处理异常:" + std::to_wstring(id));
  }
  --event_depth_;
  if (outcome.status == BrowserEventStatus::kInvalidArgument) return E_INVALIDARG;
  // Cancel is written only after dispatch returns and only for NewWindow2, while the control's
  // parameters are still valid.
  if (outcome.cancel && id == DISPID_NEWWINDOW2) CancelNewWindow(*params);
  return S_OK;
}

CMSBrowser::~CMSBrowser() { Detach(); }

bool CMSBrowser::Attach(HWND host) {
  // Detaching first makes Attach repeatable: a previous control and connection are released before
  // the new host is used.
  Detach();
  host_window_ = host;
  if (FAILED(QueryHostedControl(host, IID_IWebBrowser2, reinterpret_cast<void**>(&web_))) ||
      !web_) {
    web_ = nullptr;
    LogError(L"浏览器控件创建失败");
    return false;
  }
  web_->put_AddressBar(VARIANT_FALSE);
  web_->put_Offline(VARIANT_FALSE);
  web_->put_RegisterAsBrowser(VARIANT_FALSE);
  web_->put_RegisterAsDropTarget(VARIANT_FALSE);
  web_->put_TheaterMode(VARIANT_FALSE);
  web_->put_Resizable(VARIANT_TRUE);
  // No script error dialogs.
  web_->put_Silent(VARIANT_TRUE);

  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(web_->QueryInterface(IID_IConnectionPointContainer,
                                     reinterpret_cast<void**>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point_)) &&
        FAILED(point_->Advise(static_cast<IDispatch*>(this), &cookie_))) {
      point_->Release();
      point_ = nullptr;
    }
    container->Release();
  }
  if (!point_) LogError(L"浏览器控件事件连接失败");
  // True even without an event connection: the control still navigates, only its events are lost.
  return true;
}

void CMSBrowser::Detach() {
  if (point_) {
    point_->Unadvise(cookie_);
    point_->Release();
    point_ = nullptr;
    cookie_ = 0;
  }
  if (web_) {
    web_->Release();
    web_ = nullptr;
  }
  host_window_ = nullptr;
}

bool CMSBrowser::Navigate(const std::wstring& address) {
  if (!web_) {
    LogError(L"浏览器控件不可用,无法Navigate,地址是:" + address);
    return false;
  }
  VARIANT url;
  VariantInit(&url);
  url.vt = VT_BSTR;
  // The BSTR is freed by VariantClear below; the VT_EMPTY variants pass no flags, target, post
  // data or headers.
  url.bstrVal = SysAllocStringLen(address.data(), static_cast<UINT>(address.size()));
  VARIANT empty;
  VariantInit(&empty);
  const HRESULT result = web_->Navigate2(&url, &empty, &empty, &empty, &empty);
  VariantClear(&url);
  return SUCCEEDED(result);
}

CBrowser::~CBrowser() {
  // Read before Detach, which clears host_window_.
  const HWND host = site.HostWindow();
  site.Detach();
  // The host closes the control when it is destroyed.
  if (host && IsWindow(host)) DestroyWindow(host);
  // IsWindow guards both windows, which may already be gone with their owner.
  if (window && IsWindow(window)) DestroyWindow(window);
}

std::unique_ptr<CBrowser> CreateBrowserWindow(const std::wstring& title,
                                              const std::wstring& className, DWORD style,
                                              HWND owner, HINSTANCE instance) {
  RegisterBrowserClass(className, instance);
  if (!RegisterAxHostClass(instance)) {
    LogError(L"注册浏览器宿主窗口类失败");
    return nullptr;
  }
  // On any failure below, returning null lets this unique_ptr's destructor destroy a window
  // already created.
  auto browser = std::make_unique<CBrowser>();
  browser->window =
      CreateWindowExW(0, className.c_str(), title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
  if (!browser->window) {
    LogError(L"创建浏览器窗口失败:" + title);
    return nullptr;
  }
  RECT area;
  GetClientRect(browser->window, &area);
  // The host child fills the client area only at creation; MoveBrowser resizes it later.
  const HWND host =
      CreateWindowExW(0, kAxHostClass, kWebBrowserControlId, WS_CHILD | WS_VISIBLE, 0, 0,
                      area.right, area.bottom, browser->window, nullptr, instance, nullptr);
  if (!host) {
    LogError(L"创建浏览器宿主窗口失败:" + title);
    return nullptr;
  }
  browser->site.Attach(host);
  return browser;
}

void OpenUrl(const std::wstring& address) {
  const OpenUrlPlan plan = PlanOpenUrl(address, Config().GetBool(L"ieopen"));
  if (!plan.open) return;
  ShellExecuteW(nullptr, L"open", plan.file.c_str(),
                plan.parameters.empty() ? nullptr : plan.parameters.c_str(), nullptr, SW_SHOW);
}

BrowserSharedState& SharedBrowserState() {
  static BrowserSharedState state;
  return state;
}

LRESULT CALLBACK BrowserWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // Answers without posting a quit message, so destroying a browser window leaves the message
      // loop running.
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint and EndPaint validate the region so WM_PAINT stops repeating; the host child
      // covers the area.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Answering here skips DefWindowProcW, which would turn Alt+F4 into a close.
      if (wparam == VK_F4) return 1;  // Alt+F4 does not close a browser window
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace lumora
