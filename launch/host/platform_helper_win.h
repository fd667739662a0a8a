// X5Helper: the game side's client of the platform host through
// ZapnetProcMsgHelper.dll (one per process). The launcher and the updater
// both keep one; what each does with the host's messages is its
// PlatformProgram (platform_helper.h).
//
// Everything here runs on the main thread: the library raises its events on
// the thread that connected, and its objects belong to that thread.
#pragma once

#include <cstdint>
#include <string>

#include "ZapnetProcMsgHelper.h"
#include "platform_helper.h"

namespace lumora {

class X5Helper : public IClientProcMsgEventHandler {
 public:
  // The process's single helper client.
  static X5Helper& Instance();

  // Loads the library by name and, when `procpara` is non-empty, creates
  // the client object and connects to the pipe named by it (sent in the
  // OEM code page, 3000 ms time-out). Progress goes to the standard output
  // ("Load library successed!" ...). `program` receives the events and
  // must outlive the connection. True when connected.
  bool Start(const std::wstring& procpara, PlatformProgram* program);

  bool LibraryLoaded() const { return library_ != nullptr; }
  bool HasClient() const { return client_ != nullptr; }
  bool Connected() const;

  // Sends one application message; false when there is no connection (the
  // library's result is not 0).
  bool Send(uint32_t type, const std::string& payload);
  // CS_REQUEST_NEWCONN: the host answers with a fresh connection parameter.
  bool RequestNewConnection();

  // Removes the handler and disconnects; the object stays the library's
  // and the library stays loaded.
  void Detach();

  // ---- IClientProcMsgEventHandler ----
  void OnConnectSucc(IClientProcMsgObject* object) override;
  void OnConnectFailed(IClientProcMsgObject* object, unsigned int code) override;
  void OnConnectionDestroy(IClientProcMsgObject* object) override;
  void OnReceiveMsg(IClientProcMsgObject* object, unsigned int length, const char* data) override;

 private:
  X5Helper() = default;

  HMODULE library_ = nullptr;
  IClientProcMsgObject* client_ = nullptr;
  PlatformProgram* program_ = nullptr;
};

}  // namespace lumora
