// The seven exports (names and ordinals in ZapnetProcMsgHelper.def). No
// exception leaves the library through them.
#include "ZapnetProcMsgHelper.h"
#include "library_win.h"
#include "local_socket_server_win.h"
#include "procmsg_win.h"

using namespace lumora;

extern "C" {

IServerProcMsgObject* __cdecl CreateServerProcMsgObject() {
  try {
    // Null when the nothrow allocation fails or anything throws.
    return NewServerObject();
  } catch (...) {
    return nullptr;
  }
}

IClientProcMsgObject* __cdecl CreateClientProcMsgObject() {
  try {
    return NewClientObject();
  } catch (...) {
    return nullptr;
  }
}

int __cdecl ReleaseServerProcMsgObject(IServerProcMsgObject* object) {
  // 0 for a null object, a missing helper window or a failed post; the destruction happens later,
  // on the helper window's thread.
  return QueueServerRelease(object) ? 1 : 0;
}

int __cdecl ReleaseClientProcMsgObject(IClientProcMsgObject* object) {
  return QueueClientRelease(object) ? 1 : 0;
}

boost::shared_ptr<ILocalSocketServer> __cdecl CreateLocalSocketServerPtr(unsigned short port) {
  try {
    // Any exception gives an empty pointer, unlike a server that only failed to listen.
    return CreateLocalSocketServer(port);
  } catch (...) {
    return boost::shared_ptr<ILocalSocketServer>();
  }
}

int __cdecl DllInitialize() {
  try {
    // Only the first call creates the helper window; later calls just raise the count.
    return InitializeLibrary() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void __cdecl DllFinalize() {
  try {
    FinalizeLibrary();
  } catch (...) {
  }
}

}  // extern "C"
