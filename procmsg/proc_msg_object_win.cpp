/*
 * Server and client message objects: each makes its pipe end on Initialize, registers itself as
 * that pipe end's event handler, forwards every operation to it, and passes each event on to the
 * handlers added with AddEvent. The server passes events on with FanOutSnapshot and the client
 * with FanOutLive. Every operation returns 0 or an error code until Initialize has made the pipe
 * end. Destroy detaches from the pipe end before finalizing it and then deletes the object itself.
 */
#include "proc_msg_object_win.h"

#include <new>

#include "procmsg_win.h"

namespace lumora {

// ---- server ---------------------------------------------------------------

CServerProcMsgObject::~CServerProcMsgObject() = default;

int CServerProcMsgObject::Initialize() {
  if (!pipe_) {
    // nothrow: a failed allocation yields 0 here instead of an exception.
    pipe_.reset(new (std::nothrow) CPipeServer);
    if (!pipe_) return 0;
  }
  // This runs on every call, so for the server a second Initialize first finalizes whatever
  // connection the pipe end held (CPipeServer::Initialize calls Finalize).
  pipe_->Initialize();
  pipe_->SetEventHandler(this);
  return 1;
}

int CServerProcMsgObject::CreateConnection(char* suffix, unsigned int size) {
  if (!suffix) return PROCMSG_NULL_ARGUMENT;
  if (!pipe_) return PROCMSG_NOT_INITIALIZED;
  // Names come from the tick count, so another host process may hold the
  // same one; the next number is as good a name.
  constexpr int kNameAttempts = 16;
  int result = PROCMSG_NAME_FAILED;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Large enough for the prefix, the suffix and the terminator; CreateConnName refuses a name
    // that would not fit rather than cutting it.
    char full_name[128] = {};
    // A suffix that does not fit size ends the attempts at once, because retrying would not make
    // it fit.
    if (!pipe_->CreateConnName(suffix, size, full_name, sizeof full_name)) {
      result = PROCMSG_NAME_FAILED;
      break;
    }
    result = pipe_->CreatConnection(full_name);
    // Only PROCMSG_PIPE_FAILED together with NameTaken tries again; success or any other failure
    // ends the loop. CreateConnName never repeats a number within the process, so within one tick
    // step a taken _p_1000 leads to _p_1001.
    if (result != PROCMSG_PIPE_FAILED || !pipe_->NameTaken()) break;
  }
  TraceW(result == 0 ? L"第三方通信Dll: server创建连接成功!"
                     : L"第三方通信Dll: server创建连接失败!");
  return result;
}

int CServerProcMsgObject::Connect(unsigned int timeout_ms) {
  return pipe_ ? pipe_->Connect(timeout_ms) : 0;
}

void CServerProcMsgObject::Disconnect() {
  if (pipe_) pipe_->Disconnect();
}

int CServerProcMsgObject::IsConnected() { return pipe_ ? pipe_->IsConnected() : 0; }

int CServerProcMsgObject::SendMsg(unsigned int length, const char* data) {
  if (!pipe_) return PROCMSG_NOT_INITIALIZED;
  if (!data) return PROCMSG_NULL_ARGUMENT;
  // Any zero from the pipe end, whether it is not connected, the message is too long or a write
  // failed, is reported as PROCMSG_NOT_CONNECTED.
  return pipe_->SendMessageToGame(length, reinterpret_cast<const uint8_t*>(data))
             ? PROCMSG_OK
             : PROCMSG_NOT_CONNECTED;
}

void CServerProcMsgObject::AddEvent(IServerProcMsgEventHandler* handler) {
  if (!handler) {
    OutputDebugStringA("CMainProcMsgObject AddEvent NULL");
    return;
  }
  handlers_.Add(handler);
}

void CServerProcMsgObject::RemoveEvent(IServerProcMsgEventHandler* handler) {
  if (!handler) {
    OutputDebugStringA("CMainProcMsgObject AddEvent NULL");
    return;
  }
  handlers_.Remove(handler);
}

void CServerProcMsgObject::FireConnectSucc() {
  handlers_.FanOutSnapshot([this](IServerProcMsgEventHandler* h) { h->OnConnectSucc(this); });
}

void CServerProcMsgObject::FireConnectFailed(unsigned int code) {
  handlers_.FanOutSnapshot(
      [this, code](IServerProcMsgEventHandler* h) { h->OnConnectFailed(this, code); });
}

void CServerProcMsgObject::FireConnectionDestroy() {
  handlers_.FanOutSnapshot([this](IServerProcMsgEventHandler* h) { h->OnConnectionDestroy(this); });
}

void CServerProcMsgObject::FireReceiveMsg(unsigned int length, const char* data) {
  handlers_.FanOutSnapshot(
      [this, length, data](IServerProcMsgEventHandler* h) { h->OnReceiveMsg(this, length, data); });
}

void CServerProcMsgObject::Destroy() {
  if (pipe_) {
    // The handler is cleared before Finalize so that no event raised during or after the shutdown
    // reaches this object, which is deleted below.
    pipe_->ClearEventHandler();
    pipe_->Finalize();
    pipe_.reset();
  }
  handlers_.Clear();
  // The object deletes itself: it must have been made with new, and nothing may use it after
  // Destroy returns.
  delete this;
}

// ---- client ---------------------------------------------------------------

CClientProcMsgObject::~CClientProcMsgObject() = default;

int CClientProcMsgObject::Initialize() {
  if (!pipe_) {
    pipe_.reset(new (std::nothrow) CPipeClient);
    if (!pipe_) return 0;
  }
  pipe_->Initialize();
  pipe_->SetEventHandler(this);
  return 1;
}

int CClientProcMsgObject::Connect(const char* suffix, unsigned int timeout_ms) {
  return pipe_ ? pipe_->Connect(suffix, timeout_ms) : 0;
}

void CClientProcMsgObject::Disconnect() {
  if (pipe_) pipe_->Disconnect();
}

int CClientProcMsgObject::IsConnected() { return pipe_ ? pipe_->IsConnected() : 0; }

int CClientProcMsgObject::SendMsg(unsigned int length, const char* data) {
  if (!pipe_) return PROCMSG_NOT_INITIALIZED;
  if (!data) return PROCMSG_NULL_ARGUMENT;
  return pipe_->Send(length, reinterpret_cast<const uint8_t*>(data)) ? PROCMSG_OK
                                                                     : PROCMSG_NOT_CONNECTED;
}

void CClientProcMsgObject::AddEvent(IClientProcMsgEventHandler* handler) {
  if (!handler) {
    OutputDebugStringA("CClientProcMsgObject AddEvent NULL");
    return;
  }
  handlers_.Add(handler);
}

void CClientProcMsgObject::RemoveEvent(IClientProcMsgEventHandler* handler) {
  if (!handler) {
    OutputDebugStringA("CClientProcMsgObject AddEvent NULL");
    return;
  }
  handlers_.Remove(handler);
}

void CClientProcMsgObject::FireReceiveMsg(unsigned int length, const char* data) {
  // The client passes events on with FanOutLive, where the server uses FanOutSnapshot.
  handlers_.FanOutLive(
      [this, length, data](IClientProcMsgEventHandler* h) { h->OnReceiveMsg(this, length, data); });
}

void CClientProcMsgObject::FireConnectSucc() {
  handlers_.FanOutLive([this](IClientProcMsgEventHandler* h) { h->OnConnectSucc(this); });
}

void CClientProcMsgObject::FireConnectFailed(unsigned int code) {
  handlers_.FanOutLive(
      [this, code](IClientProcMsgEventHandler* h) { h->OnConnectFailed(this, code); });
}

void CClientProcMsgObject::FireConnectionDestroy() {
  handlers_.FanOutLive([this](IClientProcMsgEventHandler* h) { h->OnConnectionDestroy(this); });
}

void CClientProcMsgObject::Destroy() {
  if (pipe_) {
    pipe_->ClearEventHandler();
    pipe_->Finalize();
    pipe_.reset();
  }
  handlers_.Clear();
  delete this;
}

}  // namespace lumora
