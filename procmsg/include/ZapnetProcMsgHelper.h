// ZapnetProcMsgHelper.dll: named-pipe messaging between a platform host (the
// server side) and a game-side process (the client side), plus a one-client
// local TCP server for hosts.
//
// Calling order for a user:
//   1. DllInitialize() on the thread that runs the message loop.
//   2. CreateClientProcMsgObject() / CreateServerProcMsgObject().
//   3. Initialize(); AddEvent(handler); then
//      client: Connect(suffix, time-out);
//      server: CreateConnection(buffer) -> hand the suffix to the game
//              process -> Connect(time-out).
//   4. SendMsg() as needed; events arrive through the handler on the thread
//      that called Connect, which must run a message loop.
//   5. RemoveEvent(handler); Release...ProcMsgObject(object); the object
//      dies when the message loop of the DllInitialize thread reaches the
//      request (so releasing from inside a callback is safe).
//   6. DllFinalize(): the last one destroys every object made since the
//      first DllInitialize and not yet released. An object made while the
//      library is not initialised (a game-side client need not initialise
//      it) is left alone and lives until it is released.
//
// The interfaces are tables of virtual functions in the order given here
// (member functions use the thiscall convention), identical for hosts built
// with MinGW g++ and with the other common Windows C++ ABI. None has a
// virtual destructor, whose slot count differs between the two: only the
// library destroys its objects, and a host's handler is never destroyed
// through its table. A host built with another compiler declares its
// handler classes with these operations first; a virtual destructor of its
// own, if any, comes after them. Handler lists,
// object lists and all object operations belong to the message-loop thread;
// only DllInitialize/DllFinalize counting is interlocked.
#pragma once

#include <windows.h>

#include <boost/shared_ptr.hpp>

class IServerProcMsgObject;
class IClientProcMsgObject;

// Connect-failed codes.
enum ProcMsgConnectFailure {
  PROCMSG_FAIL_NO_NAME = 2,        // client: connection name missing
  PROCMSG_FAIL_NO_CLIENT = 4,      // server: no client in time, cancelled or bad handshake
  PROCMSG_FAIL_NO_COMPONENT = 11,  // sender or receiver could not be set up
  PROCMSG_FAIL_NO_PIPE = 12,       // client: the pipe did not become available in time
  PROCMSG_FAIL_OPEN = 13,          // client: opening the pipe or writing the greeting failed
};

// Results of SendMsg and of the server's CreateConnection.
enum ProcMsgResult {
  PROCMSG_OK = 0,
  PROCMSG_NOT_CONNECTED = 1,  // SendMsg: not connected or the write failed
  PROCMSG_NULL_ARGUMENT = 2,  // data / buffer pointer missing
  PROCMSG_NOT_INITIALIZED = 3,
  PROCMSG_NAME_FAILED = 5,   // CreateConnection: the suffix does not fit the buffer
  PROCMSG_NAME_MISSING = 6,  // CreateConnection: pipe creation errors 6 to 9
  PROCMSG_SECURITY_FAILED = 7,
  PROCMSG_ACCESS_LIST_FAILED = 8,
  PROCMSG_PIPE_FAILED = 9,
};

// Implemented by the host. The bytes of OnReceiveMsg are valid only during
// the call.
class IServerProcMsgEventHandler {
 public:
  virtual void OnConnectSucc(IServerProcMsgObject* object) = 0;
  virtual void OnConnectFailed(IServerProcMsgObject* object, unsigned int code) = 0;
  virtual void OnConnectionDestroy(IServerProcMsgObject* object) = 0;
  virtual void OnReceiveMsg(IServerProcMsgObject* object, unsigned int length,
                            const char* data) = 0;

 protected:
  ~IServerProcMsgEventHandler() {}
};

// Implemented by the game side; the same shape.
class IClientProcMsgEventHandler {
 public:
  virtual void OnConnectSucc(IClientProcMsgObject* object) = 0;
  virtual void OnConnectFailed(IClientProcMsgObject* object, unsigned int code) = 0;
  virtual void OnConnectionDestroy(IClientProcMsgObject* object) = 0;
  virtual void OnReceiveMsg(IClientProcMsgObject* object, unsigned int length,
                            const char* data) = 0;

 protected:
  ~IClientProcMsgEventHandler() {}
};

class IServerProcMsgObject {
 public:
  // Creates the pipe end once; returns 1. Called again, it ends any
  // connection or wait of this object (without events) and clears the
  // state Disconnect left.
  virtual int Initialize() = 0;
  // Creates a new pipe and writes its connection-name suffix ("_p_" and a
  // tick count) into suffix[0, size). ProcMsgResult: 0, 2, 3, 5, 6 to 9.
  virtual int CreateConnection(char* suffix, unsigned int size) = 0;
  // Starts waiting (time-out in ms) for the client and its greeting; the
  // outcome arrives as OnConnectSucc or OnConnectFailed(4). 1 started.
  virtual int Connect(unsigned int timeout_ms) = 0;
  // Drops the connection (the client sees OnConnectionDestroy) or stops
  // waiting (no event follows). A later CreateConnection starts afresh.
  virtual void Disconnect() = 0;
  virtual int IsConnected() = 0;
  // ProcMsgResult: 0 sent, 1 not connected / failed, 2 null data, 3 not
  // initialised. A zero length with a valid pointer sends an empty message;
  // at most 1048566 bytes fit one message (1 is returned for more, and the
  // connection stays up).
  virtual int SendMsg(unsigned int length, const char* data) = 0;
  virtual void AddEvent(IServerProcMsgEventHandler* handler) = 0;
  virtual void RemoveEvent(IServerProcMsgEventHandler* handler) = 0;

 protected:
  ~IServerProcMsgObject() {}
};

class IClientProcMsgObject {
 public:
  // Creates the pipe end once; returns 1. Called again, it changes nothing.
  virtual int Initialize() = 0;
  // Connects to the pipe whose name ends in suffix and sends the greeting;
  // OnConnectSucc or OnConnectFailed is raised before it returns. 1
  // connected, 0 failed or not initialised.
  virtual int Connect(const char* suffix, unsigned int timeout_ms) = 0;
  virtual void Disconnect() = 0;
  virtual int IsConnected() = 0;
  // As the server's SendMsg.
  virtual int SendMsg(unsigned int length, const char* data) = 0;
  virtual void AddEvent(IClientProcMsgEventHandler* handler) = 0;
  virtual void RemoveEvent(IClientProcMsgEventHandler* handler) = 0;

 protected:
  ~IClientProcMsgObject() {}
};

// Events of the local socket server, on the thread that created it. The body
// of OnMessageReceived is followed by a zero byte and valid only during the
// call. A handler may drop the last shared pointer to the server, or call
// Shutdown, inside any event: no further event follows, and the server is
// freed once the event has returned.
class ILocalSocketServerEventHandler {
 public:
  virtual void OnClientAccepted() = 0;
  virtual void OnClientClosed() = 0;
  virtual void OnMessageReceived(unsigned int length, const char* body) = 0;

 protected:
  ~ILocalSocketServerEventHandler() {}
};

// One-client TCP server; frames are a 4-byte big-endian length and the body
// (at most 4099 bytes are accepted; a longer frame closes that client). The
// host must have called WSAStartup. Owned through the shared pointer that
// CreateLocalSocketServerPtr returns; every call and event belongs to the
// thread that created it, which must run a message loop.
//
// The table is the same for hosts built with either common Windows C++ ABI:
// slot 0 Shutdown, 1 Start, 2 IsConnected, 3 CloseClient, 4 Send,
// 5 SetEventHandler, 6 GetPort, 7 GetWindow. There is no virtual destructor
// (g++ gives one two slots, the other ABI one): slot 0 is an ordinary
// operation standing where the other ABI's destructor stands, and it takes
// the one 32-bit argument that ABI's destructor call passes.
//
// The shared pointer and a host built with another compiler. The result is
// two pointers, the object and a control block whose table is this
// library's compiler's, not the host's; the host's own shared pointer type
// would call the wrong slots when its last copy goes (freeing the control
// block in place of deleting the server, then using freed memory). Such a
// host:
//   - declares the result as a struct of two pointers with a user-declared
//     destructor that does nothing, so its compiler also returns it through
//     a hidden pointer;
//   - calls slots 0 to 7 through the first pointer, and never copies,
//     resets or destroys the result with a shared pointer type of its own,
//     nor uses weak pointers or get_deleter on it;
//   - ends the server with Shutdown (slot 0); the object itself (about
//     4 KB) stays allocated until the process ends.
// A host built with this library's compiler (MinGW g++ and the same Boost)
// uses the shared pointer normally; the last copy deletes the server.
class ILocalSocketServer {
 public:
  // Closes the client socket and the listening socket, destroys the window
  // and forgets the handler; no event follows. Allowed inside a handler
  // call. Start listens again afterwards. The argument is ignored.
  virtual void Shutdown(unsigned int ignored) = 0;
  // Listens on all local addresses; port 0 takes any free port. 1 / 0.
  virtual int Start(unsigned short port) = 0;
  virtual int IsConnected() = 0;
  virtual void CloseClient() = 0;
  // 1 when the 4-byte length and the bytes went out in one call.
  virtual int Send(unsigned int length, const char* data) = 0;
  virtual void SetEventHandler(ILocalSocketServerEventHandler* handler) = 0;
  virtual unsigned short GetPort() = 0;
  virtual HWND GetWindow() = 0;

 protected:
  // Only the shared pointer's deleter destroys a server.
  ~ILocalSocketServer() {}
};

extern "C" {
// Ordinal 1.
IServerProcMsgObject* __cdecl CreateServerProcMsgObject();
// Ordinal 2.
IClientProcMsgObject* __cdecl CreateClientProcMsgObject();
// Ordinal 3: queues the object's destruction; nonzero when queued.
int __cdecl ReleaseServerProcMsgObject(IServerProcMsgObject* object);
// Ordinal 4.
int __cdecl ReleaseClientProcMsgObject(IClientProcMsgObject* object);
// Ordinal 5: a listening server (GetPort() is 0 when it could not listen).
boost::shared_ptr<ILocalSocketServer> __cdecl CreateLocalSocketServerPtr(unsigned short port);
// Ordinal 6: nonzero when the library's helper window exists.
int __cdecl DllInitialize();
// Ordinal 7.
void __cdecl DllFinalize();
}

// For hosts that load the library with LoadLibrary/GetProcAddress.
typedef IServerProcMsgObject*(__cdecl* CreateServerProcMsgObjectFn)();
typedef IClientProcMsgObject*(__cdecl* CreateClientProcMsgObjectFn)();
typedef int(__cdecl* ReleaseServerProcMsgObjectFn)(IServerProcMsgObject*);
typedef int(__cdecl* ReleaseClientProcMsgObjectFn)(IClientProcMsgObject*);
typedef boost::shared_ptr<ILocalSocketServer>(__cdecl* CreateLocalSocketServerPtrFn)(
    unsigned short);
typedef int(__cdecl* DllInitializeFn)();
typedef void(__cdecl* DllFinalizeFn)();
