/*
 * Implements a small ActiveX container window. The window procedure makes one AxSite per window at
 * WM_CREATE, stores it in GWLP_USERDATA, and has it create and in-place activate the control named
 * by the window text. The site serves as the control's client site, in-place site and frame. It
 * keeps the control's IOleObject and, while the control is active, its IOleInPlaceObject, which
 * the control's callbacks set and clear. WM_SIZE, WM_SETFOCUS and the forward message are passed
 * to the site, WM_DESTROY detaches, closes and releases it, and QueryHostedControl reaches the
 * control from outside.
 */
#include "ax_host_win.h"

#include <ole2.h>
#include <ocidl.h>
#include <oleidl.h>

namespace lumora {
namespace {

// The client site, in-place site and in-place frame of one hosted control.
// Reference-counted: the control holds it while it is activated; the host
// window holds the first reference until it is destroyed.
class AxSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
 public:
  explicit AxSite(HWND host) : host_(host) {}
  AxSite(const AxSite&) = delete;
  AxSite& operator=(const AxSite&) = delete;

  // A leading brace selects CLSIDFromString; anything else, null included, goes to
  // CLSIDFromProgID. After a failure object_ may already be set, which is why the window procedure
  // follows any failure with Close.
  HRESULT CreateControl(const wchar_t* id) {
    CLSID clsid;
    HRESULT result =
        id && id[0] == L'{' ? CLSIDFromString(id, &clsid) : CLSIDFromProgID(id, &clsid);
    if (FAILED(result)) return result;
    result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&object_));
    if (FAILED(result)) return result;
    // The browser control asks for its site before it is initialised.
    result = object_->SetClientSite(this);
    if (FAILED(result)) return result;
    // InitNew is called only when the control offers IPersistStreamInit, and its result is
    // ignored.
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(
            object_->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
      persist->InitNew();
      persist->Release();
    }
    RECT area;
    GetClientRect(host_, &area);
    // In-place activation makes the control call back OnInPlaceActivate, which stores in_place_
    // for later resizing and deactivation.
    return object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, host_, &area);
  }

  HRESULT QueryControl(REFIID iid, void** out) {
    if (!object_) return E_FAIL;
    return object_->QueryInterface(iid, out);
  }

  // Does nothing until the control is in-place active. Position and clip are both the full client
  // area.
  void Resize() {
    if (!in_place_) return;
    RECT area;
    GetClientRect(host_, &area);
    in_place_->SetObjectRects(&area, &area);
  }

  // UI activation on WM_SETFOCUS lets the control take the keyboard focus.
  void GiveFocus() {
    if (!object_ || !in_place_) return;
    RECT area;
    GetClientRect(host_, &area);
    object_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, this, 0, host_, &area);
  }

  // True only when the active object's TranslateAccelerator returns S_OK. S_FALSE, a failure and a
  // missing interface all count as not used.
  bool Forward(MSG* message) {
    if (!object_ || !message) return false;
    IOleInPlaceActiveObject* active = nullptr;
    if (FAILED(object_->QueryInterface(IID_IOleInPlaceActiveObject,
                                       reinterpret_cast<void**>(&active)))) {
      return false;
    }
    const bool used = active->TranslateAccelerator(message) == S_OK;
    active->Release();
    return used;
  }

  // Deactivates and lets go of the control; the site may live on while the
  // control still holds it.
  void Close() {
    // Deactivation comes first, while the object is still attached. ReleaseInPlace checks for
    // null, so it is harmless if OnInPlaceDeactivate already dropped the pointer.
    if (in_place_) {
      in_place_->InPlaceDeactivate();
      ReleaseInPlace();
    }
    if (object_) {
      object_->Close(OLECLOSE_NOSAVE);
      // Clearing the client site makes the control give up its hold on this site, so the site's
      // count can reach zero.
      object_->SetClientSite(nullptr);
      object_->Release();
      object_ = nullptr;
    }
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Each interface is returned through a static_cast, so the caller gets the vtable of the base
    // it asked for. IOleWindow maps to the in-place site and IOleInPlaceUIWindow to the frame.
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  // The result is taken from the local copy, because after delete the member is gone. Whichever of
  // the window's or the control's references goes last destroys the site.
  ULONG STDMETHODCALLTYPE Release() override {
    const long refs = --refs_;
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  // No container is offered, so the control cannot reach sibling objects through its site.
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (in-place site and frame)
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = host_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  // The in-place object is fetched only on the first activation; a repeated call keeps the stored
  // pointer.
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override {
    if (!in_place_ && object_) {
      object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&in_place_));
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  // The frame out-parameter gets this site with an added reference, as the caller releases it.
  // There is no separate document window, and the frame window reported is the host's top-level
  // ancestor, with no accelerator table.
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame,
                                             IOleInPlaceUIWindow** document, LPRECT position,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    if (frame) {
      *frame = this;
      AddRef();
    }
    if (document) *document = nullptr;
    RECT area;
    GetClientRect(host_, &area);
    if (position) *position = area;
    if (clip) *clip = area;
    if (info) {
      info->fMDIApp = FALSE;
      info->hwndFrame = GetAncestor(host_, GA_ROOT);
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  // The control reports its own deactivation here, so the pointer is dropped before Close would
  // use it.
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override {
    ReleaseInPlace();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  // The control's requested rectangle becomes both position and clip, with no check against the
  // host's area.
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT position) override {
    if (in_place_ && position) in_place_->SetObjectRects(position, position);
    return S_OK;
  }

  // IOleInPlaceUIWindow
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  // No border space is granted, so the control cannot place toolbars around the host.
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
    return INPLACE_E_NOTOOLSPACE;
  }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
    return S_OK;
  }

  // IOleInPlaceFrame
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE: the frame has no accelerators of its own and never consumes a key.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  // Private: a site is destroyed only when Release brings the count to zero.
  ~AxSite() = default;

  void ReleaseInPlace() {
    if (in_place_) {
      in_place_->Release();
      in_place_ = nullptr;
    }
  }

  // Starts at 1 for the host window's reference, which WM_DESTROY releases.
  long refs_ = 1;
  HWND host_;
  IOleObject* object_ = nullptr;
  IOleInPlaceObject* in_place_ = nullptr;
};

// Null for a window whose user data was cleared or never set.
AxSite* SiteOf(HWND host) {
  return reinterpret_cast<AxSite*>(GetWindowLongPtrW(host, GWLP_USERDATA));
}

LRESULT CALLBACK AxHostProc(HWND host, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      auto* site = new AxSite(host);
      SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(site));
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      // A control that cannot be made leaves an empty host: the caller
      // finds no control and reports it.
      if (FAILED(site->CreateControl(create->lpszName))) site->Close();
      return 0;
    }
    case WM_SIZE:
      if (AxSite* site = SiteOf(host)) site->Resize();
      return 0;
    case WM_SETFOCUS:
      if (AxSite* site = SiteOf(host)) site->GiveFocus();
      return 0;
    case kMsgForwardMsg:
      if (AxSite* site = SiteOf(host)) return site->Forward(reinterpret_cast<MSG*>(lparam)) ? 1 : 0;
      return 0;
    case WM_DESTROY:
      if (AxSite* site = SiteOf(host)) {
        // User data is cleared first, so messages arriving during Close find no site.
        SetWindowLongPtrW(host, GWLP_USERDATA, 0);
        site->Close();
        site->Release();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(host, message, wparam, lparam);
}

}  // namespace

// The flag is set only on success, so a failed registration is tried again on the next call.
bool RegisterAxHostClass(HINSTANCE instance) {
  // Our class for our module, even when another module registered a global
  // class of the same name: an application-local class is found first.
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = AxHostProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kAxHostClass;
  registered = RegisterClassExW(&window_class) != 0;
  return registered;
}

HRESULT QueryHostedControl(HWND host, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!host || !IsWindow(host)) return E_FAIL;
  // Only a window of our own procedure keeps a site in its user data.
  if (GetWindowLongPtrW(host, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(AxHostProc)) {
    return E_FAIL;
  }
  AxSite* site = SiteOf(host);
  return site ? site->QueryControl(iid, out) : E_FAIL;
}

}  // namespace lumora
