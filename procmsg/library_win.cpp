#include "library_win.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "procmsg_win.h"

namespace lumora {
namespace {

class Library final : private WindowMessageSink {
 public:
  std::mutex lock;  // the lists and the window field
  // Objects the last DllFinalize destroys: those made while initialised.
  std::vector<CServerProcMsgObject*> servers;
  std::vector<CClientProcMsgObject*> clients;
  // Every object not yet destroyed, including those made before the first
  // DllInitialize, which belong to their creator until it releases them.
  std::vector<CServerProcMsgObject*> live_servers;
  std::vector<CClientProcMsgObject*> live_clients;
  HiddenWindow helper;
  long count = 0;

  bool CreateHelper() { return helper.Create(L"ZapnetProcMsgHelper", this); }

 private:
  bool OnWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT* result) override;
};

Library& State() {
  static Library* library = new Library;  // lives until the process ends
  return *library;
}

// Removes every occurrence of object from list; true when it was there.
template <class T>
bool Unlist(std::vector<T*>& list, T* object) {
  const auto end = std::remove(list.begin(), list.end(), object);
  const bool found = end != list.end();
  list.erase(end, list.end());
  return found;
}

bool Library::OnWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                              LRESULT* result) {
  if (message == kMsgReleaseServerObject) {
    OutputDebugStringA("osprey WM_RELEASE_SERVER_OBJ recevie");
    auto* object =
        static_cast<CServerProcMsgObject*>(reinterpret_cast<IServerProcMsgObject*>(wparam));
    bool live = false;
    if (object) {
      std::lock_guard<std::mutex> hold(lock);
      Unlist(servers, object);
      live = Unlist(live_servers, object);
    }
    // Only a live object is destroyed: a second release of the same object,
    // queued before the first ran, must not free it twice.
    if (live) object->Destroy();
    OutputDebugStringA("kestrel WM_RELEASE_SERVER_OBJ recevie end");
  } else if (message == kMsgReleaseClientObject) {
    OutputDebugStringA("kestrel WM_RELEASE_CLIENT_OBJ recevie begin");
    auto* object =
        static_cast<CClientProcMsgObject*>(reinterpret_cast<IClientProcMsgObject*>(wparam));
    bool live = false;
    if (object) {
      std::lock_guard<std::mutex> hold(lock);
      Unlist(clients, object);
      live = Unlist(live_clients, object);
    }
    if (live) object->Destroy();
    OutputDebugStringA("kestrel WM_RELEASE_CLIENT_OBJ recevie end");
  }
  return false;  // everything then goes to the default procedure
}

}  // namespace

CServerProcMsgObject* NewServerObject() {
  OutputDebugStringA("kestrel CreatServerProcMsgObject begin");
  auto* object = new (std::nothrow) CServerProcMsgObject;
  if (object) {
    Library& library = State();
    std::lock_guard<std::mutex> hold(library.lock);
    library.servers.push_back(object);
    library.live_servers.push_back(object);
  }
  OutputDebugStringA("kestrel CreatServerProcMsgObject end");
  return object;
}

CClientProcMsgObject* NewClientObject() {
  OutputDebugStringA("kestrel CreatClientProcMsgObject begin");
  auto* object = new (std::nothrow) CClientProcMsgObject;
  if (object) {
    Library& library = State();
    std::lock_guard<std::mutex> hold(library.lock);
    library.clients.push_back(object);
    library.live_clients.push_back(object);
  }
  OutputDebugStringA("kestrel CreatClientProcMsgObject end");
  return object;
}

bool QueueServerRelease(IServerProcMsgObject* object) {
  Library& library = State();
  std::lock_guard<std::mutex> hold(library.lock);
  if (!object || !library.helper.Get()) return false;
  return PostMessageW(library.helper.Get(), kMsgReleaseServerObject,
                      reinterpret_cast<WPARAM>(object), 0) != FALSE;
}

bool QueueClientRelease(IClientProcMsgObject* object) {
  Library& library = State();
  std::lock_guard<std::mutex> hold(library.lock);
  if (!object || !library.helper.Get()) return false;
  return PostMessageW(library.helper.Get(), kMsgReleaseClientObject,
                      reinterpret_cast<WPARAM>(object), 0) != FALSE;
}

bool InitializeLibrary() {
  Library& library = State();
  std::lock_guard<std::mutex> hold(library.lock);
  if (library.count == 0) {
    if (!library.helper.Get() && !library.CreateHelper()) return false;
    // Objects made while uninitialised (a game-side client never calls
    // DllInitialize) stay their creator's: a DllInitialize/DllFinalize pair
    // elsewhere in the process must not destroy them under it.
    library.servers.clear();
    library.clients.clear();
  }
  if (!library.helper.Get()) return false;
  InterlockedIncrement(&library.count);
  return true;
}

void FinalizeLibrary() {
  Library& library = State();
  std::vector<CServerProcMsgObject*> servers;
  std::vector<CClientProcMsgObject*> clients;
  {
    std::lock_guard<std::mutex> hold(library.lock);
    if (library.count <= 0) return;  // unbalanced: nothing to undo
    if (InterlockedDecrement(&library.count) > 0) return;
    library.helper.Destroy();
    servers.swap(library.servers);
    clients.swap(library.clients);
    for (CServerProcMsgObject* object : servers) Unlist(library.live_servers, object);
    for (CClientProcMsgObject* object : clients) Unlist(library.live_clients, object);
  }
  OutputDebugStringA("kestrel ClearServerObj begin");
  for (CServerProcMsgObject* object : servers) object->Destroy();
  OutputDebugStringA("kestrel ClearServerObj end");
  OutputDebugStringA("kestrel ClearClientObj begin");
  for (CClientProcMsgObject* object : clients) object->Destroy();
  OutputDebugStringA("kestrel ClearClientObj end");
}

}  // namespace lumora
