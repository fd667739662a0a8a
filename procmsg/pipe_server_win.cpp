#include "pipe_server_win.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pipe_frame.h"

namespace lumora {

CPipeServer::CPipeServer()
    : cipher_(new CSymmetryCrypt), sender_(new CPipeGameSend), receiver_(new CPipeGameReceive) {}

CPipeServer::~CPipeServer() {
  Finalize();
  receiver_.reset();
  sender_.reset();
  cipher_.reset();
}

int CPipeServer::Initialize() {
  // Whatever an earlier connection left goes first: its handles must not
  // be forgotten while a thread still uses them.
  Finalize();
  disconnected_by_caller_ = false;
  connected_ = false;
  return 1;
}

int CPipeServer::CreateConnName(char* suffix, uint32_t suffix_size, char* full_name,
                                uint32_t full_size) {
  if (!suffix || suffix_size == 0) return 0;
  // The tick count moves in steps of 10-16 ms: two connections made in one
  // step would get one name and the second pipe could not be created. Names
  // keep the tick count's form but never repeat within the process.
  static std::atomic<DWORD> last_number{0};
  const DWORD tick = GetTickCount();
  DWORD previous = last_number.load();
  DWORD number = tick;
  do {
    number = tick;
    if (number <= previous && previous - number < 0x80000000u) number = previous + 1;
  } while (!last_number.compare_exchange_weak(previous, number));
  char text[32];
  std::snprintf(text, sizeof text, "_p_%lu", static_cast<unsigned long>(number));
  const std::string name = std::string(kPipeNamePrefix) + text;
  if (std::strlen(text) >= suffix_size) return 0;
  if (full_name && name.size() >= full_size) return 0;
  std::memcpy(suffix, text, std::strlen(text) + 1);
  if (full_name) std::memcpy(full_name, name.c_str(), name.size() + 1);
  return 1;
}

int CPipeServer::CreatConnection(const char* full_name) {
  name_taken_ = false;
  if (!full_name || !*full_name) return 6;
  // One server object serves one connection at a time: a new pipe replaces
  // the old one, and is not "disconnected" until the caller says so.
  StopConnectThread();
  ClosePipe();
  connected_ = false;
  disconnected_by_caller_ = false;

  std::vector<uint8_t> descriptor_memory(SECURITY_DESCRIPTOR_MIN_LENGTH);
  auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(descriptor_memory.data());
  if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) return 7;
  // A null access list: any process (the game may run at another level)
  // may open the pipe.
  if (!SetSecurityDescriptorDacl(descriptor, TRUE, nullptr, FALSE)) return 8;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, TRUE};

  pipe_ = CreateNamedPipeA(
      full_name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, kPipeBufferSize, kPipeBufferSize, 0,
      &attributes);
  if (pipe_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    name_taken_ = error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY;
    TraceA("CPipeServer: CreateNamedPipe(%s) failed, err=%lu", full_name, error);
    return 9;
  }
  return 0;
}

bool CPipeServer::CreateWnd() {
  if (window_.Get()) return true;
  const std::wstring class_name =
      L"ZapnetProcPipeServer" + std::to_wstring(NextServerWindowNumber());
  return window_.Create(class_name, this);
}

int CPipeServer::Connect(uint32_t timeout_ms) {
  if (connect_thread_.joinable()) {
    TraceA("kestrel CPipeServer::Connect()- already waiting for a client");
    return 0;
  }
  if (!CreateWnd()) {
    TraceA("kestrel CPipeServer::Connect()- CreateWnd fail. ErrCode = %lu", GetLastError());
    return 0;
  }
  connect_exit_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!connect_exit_.Valid()) {
    LogLine(L"CPipeServer:new THREADDATA2 fail");
    return 0;
  }
  LogLine(L"CPipeServer:new THREADDATA2 success");
  const ThreadData data{window_.Get(),       pipe_,      cipher_.get(),
                        connect_exit_.Get(), timeout_ms, ++attempt_};
  try {
    connect_thread_ = std::thread(TryConnectPipe, data);
  } catch (const std::exception&) {
    TraceA("kestrel CPipeServer::Connect()- CreateThread fail. ErrCode = %lu", GetLastError());
    connect_exit_.Reset();
    return 0;
  }
  return 1;
}

void CPipeServer::TryConnectPipe(ThreadData data) {
  bool succeeded = false;
  UniqueHandle io_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (io_event.Valid()) {
    OVERLAPPED overlapped = {};
    overlapped.hEvent = io_event.Get();
    const BOOL connected_at_once = ConnectNamedPipe(data.pipe, &overlapped);
    const DWORD error = connected_at_once ? 0 : GetLastError();
    LogLine(L"CPipeServer:ConnectNamedPipe return,err=%lu", error);
    if (error == ERROR_IO_PENDING) {
      HANDLE waits[2] = {io_event.Get(), data.exit_event};
      const DWORD wait = WaitForMultipleObjects(2, waits, FALSE, data.timeout_ms);
      LogLine(L"CPipeServer:WaitForMultipleObjects return %lu", wait);
      DWORD ignored = 0;
      if (wait == WAIT_OBJECT_0) {
        if (GetOverlappedResult(data.pipe, &overlapped, &ignored, FALSE)) {
          succeeded = ShakeHand(data.pipe, data.cipher, data.exit_event);
        }
      } else {
        if (wait == WAIT_OBJECT_0 + 1) {
          LogLine(L"osprey exit event!");
        } else if (wait == WAIT_TIMEOUT) {
          LogLine(L"kestrel WaitForMultipleObjects(2, hWait, FALSE, %lu)--timeout!",
                  static_cast<unsigned long>(data.timeout_ms));
        }
        // The OVERLAPPED lives on this stack: the connect must be over
        // before the thread ends.
        CancelIo(data.pipe);
        GetOverlappedResult(data.pipe, &overlapped, &ignored, TRUE);
      }
    } else if (error == ERROR_PIPE_CONNECTED || connected_at_once) {
      succeeded = ShakeHand(data.pipe, data.cipher, data.exit_event);
    }
  }
  PostMessageW(data.window, kMsgConnectResult, 0, (data.attempt << 1) | (succeeded ? 1 : 0));
}

bool CPipeServer::ShakeHand(HANDLE pipe, CEncryptBase* cipher, HANDLE exit_event) {
  UniqueHandle io_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  int failure = 0;
  DWORD error = 0;
  FrameHeader header;
  const PipeIo header_read = ReadExact(pipe, header, kFrameHeaderSize, io_event.Get(), exit_event,
                                       kHandshakeTimeoutMs, &error);
  if (header_read == PipeIo::kExit) {
    failure = 1;
  } else if (header_read == PipeIo::kTimeout) {
    failure = 2;
  } else if (header_read == PipeIo::kFailed) {
    failure = 3;
  } else {
    const DecodedFrameHeader decoded = DecodeFrameHeader(header);
    if (decoded.check != FrameHeaderCheck::kOk || decoded.body_length < kMinCipherLength) {
      // No greeting is that long or that short: do not allocate or wait.
      failure = 4;
    } else {
      std::vector<uint8_t> body(decoded.body_length, 0);
      const PipeIo body_read = ReadExact(pipe, body.data(), decoded.body_length, io_event.Get(),
                                         exit_event, kHandshakeTimeoutMs, &error);
      if (body_read == PipeIo::kExit) {
        failure = 5;
      } else if (body_read != PipeIo::kDone) {
        failure = 6;
      } else if (!IsGreeting(*cipher, body.data(), decoded.body_length)) {
        failure = 7;
      }
    }
  }
  if (failure) {
    TraceA("kestrel CPipeServer::ShakeHand - end fail %d! (err=%lu)", failure, error);
    LogLine(L"osprey ShakeHand failed!");
    return false;
  }
  LogLine(L"osprey ShakeHand Succ!");
  return true;
}

bool CPipeServer::OnWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                  LRESULT* result) {
  if (message != kMsgConnectResult) return false;
  *result = 0;
  if ((lparam >> 1) != attempt_) return true;  // a wait that was cancelled since
  OnConnectReturn((lparam & 1) != 0);
  return true;
}

void CPipeServer::OnConnectReturn(bool succeeded) {
  if (connect_thread_.joinable()) connect_thread_.join();  // it has posted and is ending
  connect_exit_.Reset();

  uint32_t code = 4;
  if (succeeded && pipe_ != INVALID_HANDLE_VALUE) {
    if (SetPipeComponent()) {
      connected_ = true;
      if (handler_) handler_->OnControllerConnected();
      return;
    }
    code = 11;
  }
  // Clean up before telling: a handler may well start a new connection
  // from inside the callback.
  CServerProcMsgControllerEventHandler* handler = handler_;
  Finalize();
  if (handler) handler->OnControllerConnectFailed(code);
}

bool CPipeServer::SetPipeComponent() {
  if (!sender_ || !receiver_ || !cipher_) return false;
  if (!sender_->Attach(pipe_, cipher_.get())) return false;
  if (!receiver_->Start(pipe_, cipher_.get())) {
    sender_->Detach();
    return false;
  }
  receiver_->SetHandler(this);
  return true;
}

int CPipeServer::SendMessageToGame(uint32_t length, const uint8_t* data) {
  if (!data || !IsConnected()) return 0;
  return sender_->Send(length, data);
}

void CPipeServer::StopConnectThread() {
  if (!connect_thread_.joinable()) return;
  ++attempt_;  // its result, if already posted, is stale now
  SetEvent(connect_exit_.Get());
  connect_thread_.join();
  connect_exit_.Reset();
}

void CPipeServer::ClosePipe() {
  if (pipe_ == INVALID_HANDLE_VALUE) return;
  // Disconnecting first makes the peer's pending read fail at once, and our
  // own reads and writes stop before the handle goes.
  DisconnectNamedPipe(pipe_);
  if (receiver_) receiver_->Stop();
  if (sender_) sender_->Detach();
  CloseHandle(pipe_);
  pipe_ = INVALID_HANDLE_VALUE;
}

void CPipeServer::Disconnect() {
  StopConnectThread();
  ClosePipe();
  disconnected_by_caller_ = true;
  connected_ = false;
}

int CPipeServer::Finalize() {
  TraceA("kestrel CPipeServer::Finalize");
  StopConnectThread();
  ClosePipe();
  if (receiver_) {
    receiver_->Stop();
    receiver_->ClearHandler();
  }
  if (sender_) sender_->Detach();
  window_.Destroy();
  connected_ = false;
  TraceA("kestrel CPipeServer::Finalize --end");
  return 1;
}

int CPipeServer::IsConnected() {
  return sender_ && receiver_ && !disconnected_by_caller_ && pipe_ != INVALID_HANDLE_VALUE &&
                 connected_
             ? 1
             : 0;
}

void CPipeServer::OnReceiveData(uint32_t length, const uint8_t* data) {
  if (handler_) handler_->OnControllerMessage(length, data);
}

void CPipeServer::OnConnectionDestroy() {
  connected_ = false;  // before the handlers run, so they see the truth
  if (handler_) handler_->OnControllerBroken();
}

}  // namespace lumora
