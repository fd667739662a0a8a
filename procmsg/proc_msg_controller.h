// The layer between the message objects and their pipe ends: the
// controller bases the pipe ends derive from, the event sides through which
// a pipe end reports to its message object, and the receiver's handler.
// Operations are declared in their table order.
#pragma once

#include <cstdint>

namespace lumora {

// How a server pipe end reports to its message object.
class CServerProcMsgControllerEventHandler {
 public:
  virtual void OnControllerConnected() = 0;
  virtual void OnControllerConnectFailed(uint32_t code) = 0;
  virtual void OnControllerMessage(uint32_t length, const uint8_t* data) = 0;
  virtual void OnControllerBroken() = 0;

 protected:
  ~CServerProcMsgControllerEventHandler() = default;
};

// How a client pipe end reports to its message object.
class CClientProcMsgControllerEventHandler {
 public:
  virtual void OnControllerMessage(uint32_t length, const uint8_t* data) = 0;
  virtual void OnControllerConnected() = 0;
  virtual void OnControllerConnectFailed(uint32_t code) = 0;
  virtual void OnControllerBroken() = 0;

 protected:
  ~CClientProcMsgControllerEventHandler() = default;
};

// How the receive side reports to its pipe end (on the pipe end's thread).
class CPipeGameReceiveEventHandler {
 public:
  virtual void OnReceiveData(uint32_t length, const uint8_t* data) = 0;
  virtual void OnConnectionDestroy() = 0;

 protected:
  ~CPipeGameReceiveEventHandler() = default;
};

// Defaults of a server pipe end: initialise succeeds, the rest do nothing.
class CServerProcMsgController {
 public:
  virtual ~CServerProcMsgController() = default;
  virtual void SetEventHandler(CServerProcMsgControllerEventHandler* handler) {
    handler_ = handler;
  }
  virtual void ClearEventHandler() { handler_ = nullptr; }
  virtual int Initialize() { return 1; }
  virtual int Finalize() { return 0; }
  virtual int CreatConnection(const char* full_name) { return 1; }
  virtual int CreateConnName(char* suffix, uint32_t suffix_size, char* full_name,
                             uint32_t full_size) {
    return 0;
  }
  virtual int SendMessageToGame(uint32_t length, const uint8_t* data) { return 0; }
  virtual int Connect(uint32_t timeout_ms) { return 0; }
  virtual void Disconnect() {}
  virtual int IsConnected() { return 0; }

 protected:
  CServerProcMsgControllerEventHandler* handler_ = nullptr;
};

// Defaults of a client pipe end.
class CClientProcMsgController {
 public:
  virtual ~CClientProcMsgController() = default;
  virtual void SetEventHandler(CClientProcMsgControllerEventHandler* handler) {
    handler_ = handler;
  }
  virtual void ClearEventHandler() { handler_ = nullptr; }
  virtual int Initialize() { return 1; }
  virtual int Finalize() { return 0; }
  virtual int Send(uint32_t length, const uint8_t* data) { return 0; }
  virtual int Connect(const char* suffix, uint32_t timeout_ms) { return 0; }
  virtual void Disconnect() {}
  virtual int IsConnected() { return 0; }

 protected:
  CClientProcMsgControllerEventHandler* handler_ = nullptr;
};

}  // namespace lumora
