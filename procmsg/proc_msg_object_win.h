// The library's message objects: the public IServerProcMsgObject and
// IClientProcMsgObject over one pipe end each, fanning the pipe end's
// events out to the user's handlers.
//
// Objects are created by the exports and destroyed only by the library
// (deferred release or DllFinalize), through Destroy().
#pragma once

#include <memory>

#include "ZapnetProcMsgHelper.h"
#include "handler_list.h"
#include "pipe_client_win.h"
#include "pipe_server_win.h"
#include "proc_msg_controller.h"

namespace lumora {

class CServerProcMsgObject final : public IServerProcMsgObject,
                                   public CServerProcMsgControllerEventHandler {
 public:
  CServerProcMsgObject() = default;
  ~CServerProcMsgObject();

  int Initialize() override;
  int CreateConnection(char* suffix, unsigned int size) override;
  int Connect(unsigned int timeout_ms) override;
  void Disconnect() override;
  int IsConnected() override;
  int SendMsg(unsigned int length, const char* data) override;
  void AddEvent(IServerProcMsgEventHandler* handler) override;
  void RemoveEvent(IServerProcMsgEventHandler* handler) override;

  // The fan-out of the pipe end's events.
  virtual void FireConnectSucc();
  virtual void FireConnectFailed(unsigned int code);
  virtual void FireConnectionDestroy();
  virtual void FireReceiveMsg(unsigned int length, const char* data);

  // Clears the pipe end's handler, finalises and deletes it, empties the
  // handler list and deletes this.
  void Destroy();

 private:
  void OnControllerConnected() override { FireConnectSucc(); }
  void OnControllerConnectFailed(uint32_t code) override { FireConnectFailed(code); }
  void OnControllerMessage(uint32_t length, const uint8_t* data) override {
    FireReceiveMsg(length, reinterpret_cast<const char*>(data));
  }
  void OnControllerBroken() override { FireConnectionDestroy(); }

  std::unique_ptr<CPipeServer> pipe_;
  HandlerList<IServerProcMsgEventHandler> handlers_;
};

class CClientProcMsgObject final : public IClientProcMsgObject,
                                   public CClientProcMsgControllerEventHandler {
 public:
  CClientProcMsgObject() = default;
  ~CClientProcMsgObject();

  int Initialize() override;
  int Connect(const char* suffix, unsigned int timeout_ms) override;
  void Disconnect() override;
  int IsConnected() override;
  int SendMsg(unsigned int length, const char* data) override;
  void AddEvent(IClientProcMsgEventHandler* handler) override;
  void RemoveEvent(IClientProcMsgEventHandler* handler) override;

  virtual void FireReceiveMsg(unsigned int length, const char* data);
  virtual void FireConnectSucc();
  virtual void FireConnectFailed(unsigned int code);
  virtual void FireConnectionDestroy();

  void Destroy();

 private:
  void OnControllerMessage(uint32_t length, const uint8_t* data) override {
    FireReceiveMsg(length, reinterpret_cast<const char*>(data));
  }
  void OnControllerConnected() override { FireConnectSucc(); }
  void OnControllerConnectFailed(uint32_t code) override { FireConnectFailed(code); }
  void OnControllerBroken() override { FireConnectionDestroy(); }

  std::unique_ptr<CPipeClient> pipe_;
  HandlerList<IClientProcMsgEventHandler> handlers_;
};

}  // namespace lumora
