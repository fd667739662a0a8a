// Helpers of the helper library's Windows tests: a message pump with a
// deadline, handlers that record what they see, a raw pipe end for frames a
// well-behaved peer never sends, and child processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZapnetProcMsgHelper.h"

namespace lumora::test {

// Runs the message loop until done() is true or timeout_ms passed; returns
// done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 5000);
// Runs the message loop for duration_ms.
void PumpFor(DWORD duration_ms);

// The folder of the running test executable, with a trailing backslash.
std::wstring ExeDir();

// A child process started from the test's folder.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::wstring& exe_name, const std::wstring& arguments);
  // Pumps messages while waiting; -1 when still running at the deadline.
  int WaitPumping(DWORD timeout_ms);
  bool Running() const;

 private:
  HANDLE process_ = nullptr;
};

template <class Object>
struct Events {
  int connected = 0;
  int failed = 0;
  unsigned last_failure = 0;
  int destroyed = 0;
  std::vector<std::string> messages;
  std::vector<std::string> order;  // "connected", "failed 4", "destroyed", "message"
  std::function<void(Object*, const std::string&)> on_message;
  std::function<void(Object*)> on_connected;
  std::function<void(Object*)> on_destroyed;
};

class ServerRecorder final : public IServerProcMsgEventHandler,
                             public Events<IServerProcMsgObject> {
 public:
  void OnConnectSucc(IServerProcMsgObject* object) override;
  void OnConnectFailed(IServerProcMsgObject* object, unsigned int code) override;
  void OnConnectionDestroy(IServerProcMsgObject* object) override;
  void OnReceiveMsg(IServerProcMsgObject* object, unsigned int length, const char* data) override;
};

class ClientRecorder final : public IClientProcMsgEventHandler,
                             public Events<IClientProcMsgObject> {
 public:
  void OnConnectSucc(IClientProcMsgObject* object) override;
  void OnConnectFailed(IClientProcMsgObject* object, unsigned int code) override;
  void OnConnectionDestroy(IClientProcMsgObject* object) override;
  void OnReceiveMsg(IClientProcMsgObject* object, unsigned int length, const char* data) override;
};

// A client end that speaks bytes, not messages: the test decides every byte.
class RawPipeClient {
 public:
  ~RawPipeClient();
  bool Open(const std::string& suffix);
  bool Write(const std::vector<uint8_t>& bytes);
  // Writes a proper frame of plain (header and body as two writes).
  bool WriteFrame(const std::string& plain);
  bool WriteGreeting() { return WriteFrame("HELLO ZAPNET"); }
  // Reads exactly n bytes within timeout_ms; false on time-out or error.
  bool Read(std::vector<uint8_t>& bytes, DWORD n, DWORD timeout_ms = 5000);
  // Reads one frame: its body length and the deciphered plaintext.
  bool ReadFrame(uint32_t& body_length, std::string& plain, DWORD timeout_ms = 5000);
  // True when the server closed its end (a read fails at once).
  bool PeerClosed(DWORD timeout_ms = 2000);
  // Switches this end to message read mode, as a peer that reads whole pipe
  // messages does; then ReadMessage returns one write of the other side.
  bool UseMessageReadMode();
  bool ReadMessage(std::vector<uint8_t>& message, DWORD timeout_ms = 5000);
  void Close();

 private:
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

// A server end of our own in message type and message read mode, under a
// connection name of the library's form, for a client object to connect to.
class RawPipeServer {
 public:
  ~RawPipeServer();
  // Creates "\\.\PIPE\ZAPNET" + suffix and starts waiting for a client.
  bool Create(const std::string& suffix);
  // Waits (pumping messages) until the client has opened the pipe.
  bool WaitForClient(DWORD timeout_ms = 5000);
  // One pipe message, whole; false on time-out, error or a message longer
  // than 65536 bytes.
  bool ReadMessage(std::vector<uint8_t>& message, DWORD timeout_ms = 5000);

 private:
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE connect_event_ = nullptr;
  OVERLAPPED connect_ = {};
};

std::string Text(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Bytes(const std::string& text);

}  // namespace lumora::test
