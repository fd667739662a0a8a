/*
 * Implements the helpers declared in procmsg_test_support.h, with PumpUntil at the centre: every
 * wait here, whether for a child process, a pipe read or a client to connect, runs through it, so
 * library objects owned by the test thread keep getting their window messages during the wait.
 * ChildProcess starts an executable from the test's own folder and terminates it if it is still
 * running at destruction. The recorders count each event, append it to order, and then call the
 * optional hook. RawPipeClient and RawPipeServer use overlapped handles on pipes named
 * "\\.\PIPE\ZAPNET" plus the suffix, and they wait on completion events through PumpUntil.
 */
#include "procmsg_test_support.h"

#include "pipe_frame.h"

namespace lumora::test {

// done() is checked after each dispatched message, so the call returns as soon as the condition
// holds. Between passes the wait is at most 20 ms, and it ends early when input arrives. A
// condition that changes without any message, such as an I/O event being signalled, is therefore
// still seen within about 20 ms. Even a timeout of 0 drains the queue once before returning.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (done()) return true;
    }
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20)),
                              QS_ALLINPUT);
  }
}

// The predicate never holds, so this always runs until the deadline.
void PumpFor(DWORD duration_ms) {
  PumpUntil([] { return false; }, duration_ms);
}

// For "C:\t\a.exe" this gives "C:\t\". With no separator, npos + 1 wraps to 0 and the result is
// empty.
std::wstring ExeDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

ChildProcess::~ChildProcess() {
  if (process_) {
    // A child still running at the end of a test has failed already; do
    // not leave it behind.
    if (Running()) TerminateProcess(process_, 99);
    CloseHandle(process_);
  }
}

// The executable path is quoted at the head of the command line. CreateProcessW may modify its
// command-line buffer, so the call gets the string's mutable storage. No handles are inherited.
// The thread handle is closed at once, and only the process handle is kept.
bool ChildProcess::Start(const std::wstring& exe_name, const std::wstring& arguments) {
  const std::wstring exe = ExeDir() + exe_name;
  std::wstring command = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  return true;
}

bool ChildProcess::Running() const {
  // This is false when nothing was started and false once the process handle is signalled.
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// -1 means either no process or still running at the deadline. Pumping lets the test's own library
// object answer the child while the test waits.
int ChildProcess::WaitPumping(DWORD timeout_ms) {
  if (!process_) return -1;
  if (!PumpUntil([this] { return !Running(); }, timeout_ms)) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

namespace {

template <class Object>
void Record(Events<Object>& events, const std::string& what) {
  events.order.push_back(what);
}

}  // namespace

// The counter and order are updated before the hook runs, so a hook already sees this event
// counted. The failure callbacks have no hook.
void ServerRecorder::OnConnectSucc(IServerProcMsgObject* object) {
  ++connected;
  Record(*this, "connected");
  if (on_connected) on_connected(object);
}
void ServerRecorder::OnConnectFailed(IServerProcMsgObject*, unsigned int code) {
  ++failed;
  last_failure = code;
  Record(*this, "failed " + std::to_string(code));
}
void ServerRecorder::OnConnectionDestroy(IServerProcMsgObject* object) {
  ++destroyed;
  Record(*this, "destroyed");
  if (on_destroyed) on_destroyed(object);
}
void ServerRecorder::OnReceiveMsg(IServerProcMsgObject* object, unsigned int length,
                                  const char* data) {
  // The hook receives the stored copy, not the raw buffer.
  messages.emplace_back(data, length);
  Record(*this, "message");
  if (on_message) on_message(object, messages.back());
}

void ClientRecorder::OnConnectSucc(IClientProcMsgObject* object) {
  ++connected;
  Record(*this, "connected");
  if (on_connected) on_connected(object);
}
void ClientRecorder::OnConnectFailed(IClientProcMsgObject*, unsigned int code) {
  ++failed;
  last_failure = code;
  Record(*this, "failed " + std::to_string(code));
}
void ClientRecorder::OnConnectionDestroy(IClientProcMsgObject* object) {
  ++destroyed;
  Record(*this, "destroyed");
  if (on_destroyed) on_destroyed(object);
}
void ClientRecorder::OnReceiveMsg(IClientProcMsgObject* object, unsigned int length,
                                  const char* data) {
  messages.emplace_back(data, length);
  Record(*this, "message");
  if (on_message) on_message(object, messages.back());
}

RawPipeClient::~RawPipeClient() { Close(); }

void RawPipeClient::Close() {
  if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  pipe_ = INVALID_HANDLE_VALUE;
}

// The open waits up to 2 s for a free instance. The handle is opened with no sharing and
// FILE_FLAG_OVERLAPPED, because Write and Read both pass an OVERLAPPED.
bool RawPipeClient::Open(const std::string& suffix) {
  const std::string name = std::string("\\\\.\\PIPE\\ZAPNET") + suffix;
  if (!WaitNamedPipeA(name.c_str(), 2000)) return false;
  pipe_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OVERLAPPED, nullptr);
  return pipe_ != INVALID_HANDLE_VALUE;
}

bool RawPipeClient::Write(const std::vector<uint8_t>& bytes) {
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD written = 0;
  // The wait in GetOverlappedResult blocks. The result is true only when every byte was written.
  BOOL ok = WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped);
  if (!ok && GetLastError() != ERROR_IO_PENDING) {
    CloseHandle(overlapped.hEvent);
    return false;
  }
  // The server's receive thread reads on its own; no pumping needed here.
  ok = GetOverlappedResult(pipe_, &overlapped, &written, TRUE);
  CloseHandle(overlapped.hEvent);
  return ok && written == bytes.size();
}

// Header and body go out as two separate writes, so the receiver has to join a frame that arrives
// in two pieces.
bool RawPipeClient::WriteFrame(const std::string& plain) {
  CSymmetryCrypt cipher;
  const auto frame = BuildFrame(cipher, reinterpret_cast<const uint8_t*>(plain.data()),
                                static_cast<uint32_t>(plain.size()));
  return Write(std::vector<uint8_t>(frame.begin(), frame.begin() + kFrameHeaderSize)) &&
         Write(std::vector<uint8_t>(frame.begin() + kFrameHeaderSize, frame.end()));
}

// Each pass issues one overlapped read for the bytes still missing. The deadline is fixed before
// the loop, so the whole call waits at most about timeout_ms however many passes it takes.
// ERROR_MORE_DATA is accepted because, in message read mode, a partial read of a longer message
// still delivers bytes.
bool RawPipeClient::Read(std::vector<uint8_t>& bytes, DWORD n, DWORD timeout_ms) {
  bytes.assign(n, 0);
  DWORD done = 0;
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  while (done < n) {
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD got = 0;
    BOOL ok = ReadFile(pipe_, bytes.data() + done, n - done, nullptr, &overlapped);
    DWORD error = ok ? 0 : GetLastError();
    if (!ok && error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) {
      CloseHandle(overlapped.hEvent);
      return false;
    }
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    // Pump while waiting: the server side of the test lives on this thread.
    const bool arrived =
        PumpUntil([&] { return WaitForSingleObject(overlapped.hEvent, 0) == WAIT_OBJECT_0; }, wait);
    if (!arrived) {
      CancelIo(pipe_);
      // After CancelIo, the code waits for the cancelled read to finish before the event is closed
      // and the stack OVERLAPPED goes out of scope.
      GetOverlappedResult(pipe_, &overlapped, &got, TRUE);
      CloseHandle(overlapped.hEvent);
      return false;
    }
    ok = GetOverlappedResult(pipe_, &overlapped, &got, FALSE);
    error = ok ? 0 : GetLastError();
    CloseHandle(overlapped.hEvent);
    if (!ok && error != ERROR_MORE_DATA) return false;
    // A pass may return fewer bytes than asked for. Asking for 10 and getting 6 leaves 4 for the
    // next pass.
    done += got;
  }
  return true;
}

// The header is checked before its body length is trusted, and the body is opened with a default
// cipher. Each of the two reads gets the full timeout, so one call can wait up to twice
// timeout_ms.
bool RawPipeClient::ReadFrame(uint32_t& body_length, std::string& plain, DWORD timeout_ms) {
  std::vector<uint8_t> header, body;
  if (!Read(header, kFrameHeaderSize, timeout_ms)) return false;
  const DecodedFrameHeader decoded = DecodeFrameHeader(header.data());
  if (decoded.check != FrameHeaderCheck::kOk) return false;
  body_length = decoded.body_length;
  if (!Read(body, body_length, timeout_ms)) return false;
  CSymmetryCrypt cipher;
  auto block = ReceivedBlock::Open(cipher, body.data(), body_length);
  if (!block) return false;
  plain.assign(reinterpret_cast<const char*>(block->Data()), block->Length());
  return true;
}

// Elapsed time tells the two failures apart. With a timeout of 2000, a read that fails after 5 ms
// counts as closed, and one that fails at 2000 counts as a time-out. A byte that actually arrives
// also gives false.
bool RawPipeClient::PeerClosed(DWORD timeout_ms) {
  std::vector<uint8_t> ignored;
  const ULONGLONG start = GetTickCount64();
  const bool read = Read(ignored, 1, timeout_ms);
  // A failure before the deadline is the pipe ending, not a time-out.
  return !read && GetTickCount64() - start < timeout_ms;
}

namespace {

// One message of a pipe in message read mode, pumping while it comes.
bool ReadOneMessage(HANDLE pipe, std::vector<uint8_t>& message, DWORD timeout_ms) {
  // A message longer than this 65536-byte buffer completes with ERROR_MORE_DATA, and the function
  // then reports false.
  message.assign(65536, 0);
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  BOOL ok =
      ReadFile(pipe, message.data(), static_cast<DWORD>(message.size()), nullptr, &overlapped);
  if (!ok && GetLastError() != ERROR_IO_PENDING) {
    CloseHandle(overlapped.hEvent);
    return false;
  }
  const bool arrived = PumpUntil(
      [&] { return WaitForSingleObject(overlapped.hEvent, 0) == WAIT_OBJECT_0; }, timeout_ms);
  DWORD got = 0;
  if (!arrived) CancelIo(pipe);
  // The wait is blocking, so a cancelled read has finished before its event is closed.
  ok = GetOverlappedResult(pipe, &overlapped, &got, TRUE);
  CloseHandle(overlapped.hEvent);
  if (!arrived || !ok) return false;  // ERROR_MORE_DATA included: not one whole message
  message.resize(got);
  return true;
}

}  // namespace

// This changes only this handle's read mode. Windows accepts message read mode only on a pipe
// created as message type.
bool RawPipeClient::UseMessageReadMode() {
  DWORD mode = PIPE_READMODE_MESSAGE;
  return SetNamedPipeHandleState(pipe_, &mode, nullptr, nullptr) != FALSE;
}

bool RawPipeClient::ReadMessage(std::vector<uint8_t>& message, DWORD timeout_ms) {
  return ReadOneMessage(pipe_, message, timeout_ms);
}

// Any pending ConnectNamedPipe is cancelled and waited for, so connect_ is no longer in use when
// the object goes away.
RawPipeServer::~RawPipeServer() {
  if (pipe_ != INVALID_HANDLE_VALUE) {
    CancelIo(pipe_);
    DWORD ignored = 0;
    GetOverlappedResult(pipe_, &connect_, &ignored, TRUE);
    CloseHandle(pipe_);
  }
  if (connect_event_) CloseHandle(connect_event_);
}

// The pipe has one instance, 4096-byte buffers and message type. ERROR_PIPE_CONNECTED means a
// client opened the pipe between creation and ConnectNamedPipe, so no completion will signal the
// event; it is set by hand so that WaitForClient still succeeds.
bool RawPipeServer::Create(const std::string& suffix) {
  const std::string name = std::string("\\\\.\\PIPE\\ZAPNET") + suffix;
  pipe_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                           nullptr);
  if (pipe_ == INVALID_HANDLE_VALUE) return false;
  connect_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  connect_.hEvent = connect_event_;
  if (ConnectNamedPipe(pipe_, &connect_)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_PIPE_CONNECTED) SetEvent(connect_event_);
  return error == ERROR_IO_PENDING || error == ERROR_PIPE_CONNECTED;
}

// The wait pumps messages so a client object on this same thread can carry out its connect.
bool RawPipeServer::WaitForClient(DWORD timeout_ms) {
  return PumpUntil([this] { return WaitForSingleObject(connect_event_, 0) == WAIT_OBJECT_0; },
                   timeout_ms);
}

bool RawPipeServer::ReadMessage(std::vector<uint8_t>& message, DWORD timeout_ms) {
  return ReadOneMessage(pipe_, message, timeout_ms);
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace lumora::test
