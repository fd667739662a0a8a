// CLocalSocketServer: the one-client TCP server behind ILocalSocketServer.
// Socket notifications arrive as window messages (WSAAsyncSelect) on the
// thread that created the server, which must run a message loop; every
// handler call happens there.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <boost/shared_ptr.hpp>

#include "ZapnetProcMsgHelper.h"
#include "local_frame_reader.h"
#include "procmsg_win.h"

namespace lumora {

class CLocalSocketServer final : public ILocalSocketServer, private WindowMessageSink {
 public:
  CLocalSocketServer() = default;
  ~CLocalSocketServer();

  void Shutdown(unsigned int ignored) override;
  int Start(unsigned short port) override;
  int IsConnected() override;
  void CloseClient() override;
  int Send(unsigned int length, const char* data) override;
  void SetEventHandler(ILocalSocketServerEventHandler* handler) override;
  unsigned short GetPort() override;
  HWND GetWindow() override;

  // The last shared pointer went: shuts down now, and deletes this now or,
  // when that happened inside an event, once the notification is done (the
  // code that raised the event still reads this object's fields).
  void Release();

  // The socket notifications.
  virtual void OnAccept();
  virtual void OnClose();
  virtual void OnRead();

 private:
  bool OnWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT* result) override;
  void OnSocketNotify(SOCKET socket, LPARAM lparam);
  void StopListening();
  // Reads what arrived; false when the client is gone afterwards.
  bool ReadFrames();
  // Closes the client and, when it went away on its own, tells the handler.
  void DropClient(bool notify);

  unsigned short port_ = 0;
  ILocalSocketServerEventHandler* handler_ = nullptr;
  HiddenWindow window_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET client_ = INVALID_SOCKET;
  LocalFrameReader reader_;
  int notify_depth_ = 0;  // notifications running (a handler may pump messages)
  bool release_pending_ = false;
};

// Makes a server, starts it on port and wraps it for the host.
boost::shared_ptr<ILocalSocketServer> CreateLocalSocketServer(unsigned short port);

}  // namespace lumora
