// Writes frames to a pipe: the 12-byte header, then the enciphered body, as
// two writes (two messages on a message-mode pipe).
//
// Send runs on the caller's thread and blocks until the pipe took the data
// or failed; a lock keeps two senders from sharing the one OVERLAPPED.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>

#include "procmsg_win.h"
#include "symmetry_crypt.h"

namespace lumora {

class CPipeGameSend {
 public:
  virtual ~CPipeGameSend();
  // 1 when header and body went out whole; 0 without a pipe or cipher,
  // for a message longer than kMaxFramePlain (its body would exceed what
  // receivers accept), or when a write fails.
  virtual int Send(uint32_t length, const uint8_t* data);
  // The pipe stays owned by the caller, who detaches before closing it.
  virtual bool Attach(HANDLE pipe, CEncryptBase* cipher);
  virtual void Detach();

 private:
  std::mutex lock_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  CEncryptBase* cipher_ = nullptr;
  UniqueHandle io_event_;
};

}  // namespace lumora
