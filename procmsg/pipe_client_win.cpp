#include "pipe_client_win.h"

#include <string>

#include "pipe_frame.h"
#include "procmsg_win.h"

namespace lumora {
namespace {

std::wstring Widen(const std::string& text) {
  std::wstring out(text.size() + 1, L'\0');
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], static_cast<int>(out.size()));
  out.resize(length > 0 ? length - 1 : 0);
  return out;
}

}  // namespace

CPipeClient::CPipeClient()
    : cipher_(new CSymmetryCrypt), sender_(new CPipeGameSend), receiver_(new CPipeGameReceive) {}

CPipeClient::~CPipeClient() { Finalize(); }

// Everything starts out cleared in the constructor; a second call on a
// connected end must leave the connection alone.
int CPipeClient::Initialize() { return 1; }

int CPipeClient::Finalize() {
  ClosePipe();
  if (receiver_) receiver_->ClearHandler();
  return 1;
}

void CPipeClient::ClosePipe() {
  if (pipe_ != INVALID_HANDLE_VALUE) {
    // Our own pending I/O ends first; the receive thread is then joined
    // before the handle it reads goes away.
    CancelIoEx(pipe_, nullptr);
  }
  if (receiver_) receiver_->Stop();
  if (sender_) sender_->Detach();
  if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  pipe_ = INVALID_HANDLE_VALUE;
  connected_ = false;
}

void CPipeClient::Disconnect() { ClosePipe(); }

void CPipeClient::Fail(uint32_t code) {
  connected_ = false;
  if (handler_) handler_->OnControllerConnectFailed(code);
}

int CPipeClient::Connect(const char* suffix, uint32_t timeout_ms) {
  if (!suffix) {
    Fail(2);
    return 0;
  }
  ClosePipe();  // one connection per client end
  const std::string name = std::string(kPipeNamePrefix) + suffix;
  const ULONGLONG start = GetTickCount64();
  if (!WaitNamedPipeA(name.c_str(), timeout_ms)) {
    const DWORD error = GetLastError();
    TraceW(L"kestrel 第三方通信Dll: 连接名:%ls, 连接失败，错误码:%ld", Widen(name).c_str(),
           static_cast<long>(error));
    Fail(12);
    return 0;
  }

  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (;;) {
    pipe =
        CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) break;
    if (GetLastError() != ERROR_PIPE_BUSY) break;
    // Another client took the instance between the wait and the open: wait
    // again, but never past the caller's time-out.
    const ULONGLONG elapsed = GetTickCount64() - start;
    if (timeout_ms != NMPWAIT_WAIT_FOREVER && elapsed >= timeout_ms) break;
    const DWORD remaining = timeout_ms == NMPWAIT_WAIT_FOREVER
                                ? NMPWAIT_WAIT_FOREVER
                                : static_cast<DWORD>(timeout_ms - elapsed);
    if (!WaitNamedPipeA(name.c_str(), remaining ? remaining : 1)) Sleep(1);
  }
  if (pipe == INVALID_HANDLE_VALUE) {
    TraceA("kestrel CPipeClient::Connect - open %s failed, err=%lu", name.c_str(), GetLastError());
    Fail(13);
    return 0;
  }

  pipe_ = pipe;
  if (!sender_ || !receiver_ || !sender_->Attach(pipe_, cipher_.get()) ||
      !receiver_->Start(pipe_, cipher_.get())) {
    ClosePipe();
    Fail(11);
    return 0;
  }
  receiver_->SetHandler(this);
  if (!sender_->Send(static_cast<uint32_t>(kGreetingLength),
                     reinterpret_cast<const uint8_t*>(kGreeting))) {
    // Without the greeting the host drops us; say so now rather than
    // report a connection that is not there.
    ClosePipe();
    Fail(13);
    return 0;
  }
  connected_ = true;
  if (handler_) handler_->OnControllerConnected();
  return 1;
}

int CPipeClient::Send(uint32_t length, const uint8_t* data) {
  if (!data || !IsConnected()) return 0;
  return sender_->Send(length, data);
}

int CPipeClient::IsConnected() {
  return sender_ && receiver_ && pipe_ != INVALID_HANDLE_VALUE && connected_ ? 1 : 0;
}

void CPipeClient::OnReceiveData(uint32_t length, const uint8_t* data) {
  if (handler_) handler_->OnControllerMessage(length, data);
}

void CPipeClient::OnConnectionDestroy() {
  connected_ = false;
  if (handler_) handler_->OnControllerBroken();
}

}  // namespace lumora
