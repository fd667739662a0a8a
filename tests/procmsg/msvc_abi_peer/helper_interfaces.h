// ZapnetProcMsgHelper.dll as a host built with the other common Windows C++
// ABI sees it, declared from the library's slot tables (the slot of each
// operation in its comment), not from the library's own header.
#pragma once

typedef void* HWND;

class IServerProcMsgObject;
class IClientProcMsgObject;

class IServerProcMsgEventHandler {
 public:
  virtual void OnConnectSucc(IServerProcMsgObject* object) = 0;                   // 0
  virtual void OnConnectFailed(IServerProcMsgObject* object, unsigned code) = 0;  // 1
  virtual void OnConnectionDestroy(IServerProcMsgObject* object) = 0;             // 2
  virtual void OnReceiveMsg(IServerProcMsgObject* object, unsigned length,        // 3
                            const char* data) = 0;
};

class IClientProcMsgEventHandler {
 public:
  virtual void OnConnectSucc(IClientProcMsgObject* object) = 0;
  virtual void OnConnectFailed(IClientProcMsgObject* object, unsigned code) = 0;
  virtual void OnConnectionDestroy(IClientProcMsgObject* object) = 0;
  virtual void OnReceiveMsg(IClientProcMsgObject* object, unsigned length, const char* data) = 0;
};

class IServerProcMsgObject {
 public:
  virtual int Initialize() = 0;                                       // 0
  virtual int CreateConnection(char* suffix, unsigned size) = 0;      // 1
  virtual int Connect(unsigned timeout_ms) = 0;                       // 2
  virtual void Disconnect() = 0;                                      // 3
  virtual int IsConnected() = 0;                                      // 4
  virtual int SendMsg(unsigned length, const char* data) = 0;         // 5
  virtual void AddEvent(IServerProcMsgEventHandler* handler) = 0;     // 6
  virtual void RemoveEvent(IServerProcMsgEventHandler* handler) = 0;  // 7
};

class IClientProcMsgObject {
 public:
  virtual int Initialize() = 0;                                       // 0
  virtual int Connect(const char* suffix, unsigned timeout_ms) = 0;   // 1
  virtual void Disconnect() = 0;                                      // 2
  virtual int IsConnected() = 0;                                      // 3
  virtual int SendMsg(unsigned length, const char* data) = 0;         // 4
  virtual void AddEvent(IClientProcMsgEventHandler* handler) = 0;     // 5
  virtual void RemoveEvent(IClientProcMsgEventHandler* handler) = 0;  // 6
};

class ILocalSocketServerEventHandler {
 public:
  virtual void OnClientAccepted() = 0;                                    // 0
  virtual void OnClientClosed() = 0;                                      // 1
  virtual void OnMessageReceived(unsigned length, const char* body) = 0;  // 2
};

// Slot 0 is the destructor: under this ABI one slot, called with a flags
// word.
class ILocalSocketServer {
 public:
  virtual ~ILocalSocketServer() {}                                            // 0
  virtual int Start(unsigned short port) = 0;                                 // 1
  virtual int IsConnected() = 0;                                              // 2
  virtual void CloseClient() = 0;                                             // 3
  virtual int Send(unsigned length, const char* data) = 0;                    // 4
  virtual void SetEventHandler(ILocalSocketServerEventHandler* handler) = 0;  // 5
  virtual unsigned short GetPort() = 0;                                       // 6
  virtual HWND GetWindow() = 0;                                               // 7
};

// The shared pointer CreateLocalSocketServerPtr returns: the object, then
// the library's control block. The user-declared destructor makes this
// compiler return it through a hidden pointer, as it returns a shared
// pointer. It releases nothing on purpose: the control block's table
// belongs to the library's compiler, so this host never counts on it.
struct SocketServerPtr {
  ILocalSocketServer* object;
  void* control;
  ~SocketServerPtr() {}
};

typedef IServerProcMsgObject*(__cdecl* CreateServerFn)();
typedef IClientProcMsgObject*(__cdecl* CreateClientFn)();
typedef int(__cdecl* ReleaseServerFn)(IServerProcMsgObject*);
typedef int(__cdecl* ReleaseClientFn)(IClientProcMsgObject*);
typedef SocketServerPtr(__cdecl* CreateSocketServerFn)(unsigned short);
typedef int(__cdecl* DllInitializeFn)();
typedef void(__cdecl* DllFinalizeFn)();

struct Library {
  CreateServerFn create_server;
  CreateClientFn create_client;
  ReleaseServerFn release_server;
  ReleaseClientFn release_client;
  CreateSocketServerFn create_socket_server;
  DllInitializeFn initialize;
  DllFinalizeFn finalize;
};
