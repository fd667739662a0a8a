/*
 * Sends one message as one frame: under the lock it checks that Attach supplied a pipe, a cipher
 * and an event, seals the body with the cipher, then writes the header and the sealed body as two
 * blocking overlapped writes. Detach, also run by the destructor, clears all three, so any later
 * Send returns 0 until the next Attach.
 */
#include "pipe_game_send_win.h"

#include <vector>

#include "pipe_frame.h"

namespace lumora {

CPipeGameSend::~CPipeGameSend() { Detach(); }

bool CPipeGameSend::Attach(HANDLE pipe, CEncryptBase* cipher) {
  std::lock_guard<std::mutex> hold(lock_);
  io_event_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!io_event_.Valid()) return false;
  pipe_ = pipe;
  cipher_ = cipher;
  return true;
}

void CPipeGameSend::Detach() {
  std::lock_guard<std::mutex> hold(lock_);
  io_event_.Reset();
  pipe_ = INVALID_HANDLE_VALUE;
  cipher_ = nullptr;
}

int CPipeGameSend::Send(uint32_t length, const uint8_t* data) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!cipher_ || pipe_ == INVALID_HANDLE_VALUE || !io_event_.Valid()) return 0;
  if (!data && length > 0) return 0;
  // Every receiver ends the connection on a longer body; refusing here
  // keeps the connection and tells the caller.
  if (length > kMaxFramePlain) {
    TraceA("CPipeGameSend: %u bytes do not fit a frame, not sent", length);
    return 0;
  }
  std::vector<uint8_t> body;
  try {
    body = SealFrameBody(*cipher_, data, length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // An empty sealed body counts as a failure, and nothing is written.
  if (body.empty()) return 0;

  FrameHeader header;
  // The header announces the sealed body's length, not the plain length.
  EncodeFrameHeader(static_cast<uint32_t>(body.size()), header);
  DWORD error = 0;
  if (!WriteAll(pipe_, header, kFrameHeaderSize, io_event_.Get(), &error)) {
    TraceA("CPipeGameSend: header write failed, err=%lu", error);
    return 0;
  }
  if (!WriteAll(pipe_, body.data(), static_cast<DWORD>(body.size()), io_event_.Get(), &error)) {
    TraceA("CPipeGameSend: body write failed, err=%lu", error);
    return 0;
  }
  return 1;
}

}  // namespace lumora
