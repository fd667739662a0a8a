// The host's pipe end: creates the named pipe, waits on a connect thread
// for the client and its greeting, then reads through a CPipeGameReceive
// and writes through a CPipeGameSend.
//
// Every operation and every event belongs to the thread that called
// Connect (the hidden window's thread); the connect thread only posts its
// result there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <thread>

#include "pipe_game_receive_win.h"
#include "pipe_game_send_win.h"
#include "proc_msg_controller.h"
#include "procmsg_win.h"
#include "symmetry_crypt.h"

namespace lumora {

class CPipeServer final : public CServerProcMsgController,
                          public CPipeGameReceiveEventHandler,
                          private WindowMessageSink {
 public:
  CPipeServer();
  ~CPipeServer() override;

  int Initialize() override;
  int Finalize() override;
  // 0 success; 6 name missing, 7 security descriptor, 8 access list, 9 pipe.
  // The pipe is always a first instance: a name that another pipe already
  // has fails with 9 (see NameTaken) rather than joining that pipe.
  int CreatConnection(const char* full_name) override;
  // True when the last CreatConnection failed because the name is in use.
  bool NameTaken() const { return name_taken_; }
  // Writes "_p_<tick count>" to suffix and, when full_name is given, the
  // pipe name. 0 when the suffix buffer is missing or either text does not
  // fit (a cut name would name another pipe).
  int CreateConnName(char* suffix, uint32_t suffix_size, char* full_name,
                     uint32_t full_size) override;
  int SendMessageToGame(uint32_t length, const uint8_t* data) override;
  int Connect(uint32_t timeout_ms) override;
  void Disconnect() override;
  int IsConnected() override;

  void OnReceiveData(uint32_t length, const uint8_t* data) override;
  void OnConnectionDestroy() override;

 private:
  struct ThreadData {
    HWND window;
    HANDLE pipe;
    CEncryptBase* cipher;
    HANDLE exit_event;
    DWORD timeout_ms;
    LPARAM attempt;
  };
  static void TryConnectPipe(ThreadData data);
  static bool ShakeHand(HANDLE pipe, CEncryptBase* cipher, HANDLE exit_event);
  bool CreateWnd();
  void StopConnectThread();
  void OnConnectReturn(bool succeeded);
  bool SetPipeComponent();
  void ClosePipe();
  bool OnWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT* result) override;

  std::unique_ptr<CSymmetryCrypt> cipher_;
  std::unique_ptr<CPipeGameSend> sender_;
  std::unique_ptr<CPipeGameReceive> receiver_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  bool disconnected_by_caller_ = false;
  HiddenWindow window_;
  std::thread connect_thread_;
  UniqueHandle connect_exit_;
  // Numbers the waits, so a result posted by a wait that was cancelled in
  // the meantime is recognised and ignored.
  LPARAM attempt_ = 0;
  bool connected_ = false;
  bool name_taken_ = false;
};

}  // namespace lumora
