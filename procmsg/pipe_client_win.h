// The game side's pipe end: opens the host's pipe, sends the greeting and
// then reads through a CPipeGameReceive and writes through a CPipeGameSend.
//
// Connect runs synchronously on the caller's thread, which also receives
// every later event through its message loop.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "pipe_game_receive_win.h"
#include "pipe_game_send_win.h"
#include "proc_msg_controller.h"
#include "symmetry_crypt.h"

namespace lumora {

class CPipeClient final : public CClientProcMsgController, public CPipeGameReceiveEventHandler {
 public:
  CPipeClient();
  ~CPipeClient() override;

  int Initialize() override;
  int Finalize() override;
  int Send(uint32_t length, const uint8_t* data) override;
  // 1 connected (greeting written); 0 failed, after connect-failed 2, 11,
  // 12 or 13 was raised. Waiting for a busy pipe ends with the time-out.
  int Connect(const char* suffix, uint32_t timeout_ms) override;
  void Disconnect() override;
  int IsConnected() override;

  void OnReceiveData(uint32_t length, const uint8_t* data) override;
  void OnConnectionDestroy() override;

 private:
  void Fail(uint32_t code);
  void ClosePipe();

  std::unique_ptr<CSymmetryCrypt> cipher_;
  std::unique_ptr<CPipeGameSend> sender_;
  std::unique_ptr<CPipeGameReceive> receiver_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  bool connected_ = false;
};

}  // namespace lumora
