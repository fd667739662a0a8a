#include "pipe_game_receive_win.h"

#include <memory>
#include <string>
#include <vector>

#include "pipe_frame.h"

namespace lumora {

void ReleaseReceivedBlock(LPARAM block) { delete reinterpret_cast<ReceivedBlock*>(block); }

CPipeGameReceive::~CPipeGameReceive() { Stop(); }

bool CPipeGameReceive::Start(HANDLE pipe, CEncryptBase* cipher) {
  if (pipe == INVALID_HANDLE_VALUE || pipe == nullptr || !cipher) return false;
  Stop();
  io_event_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  exit_event_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!io_event_.Valid() || !exit_event_.Valid()) {
    Stop();
    return false;
  }
  const std::wstring class_name =
      L"ZapnetProcPipeGameReceive" + std::to_wstring(NextReceiveWindowNumber());
  if (!window_.Create(class_name, this)) {
    TraceA("CPipeGameReceive: window creation failed, err=%lu", GetLastError());
    Stop();
    return false;
  }
  cipher_ = cipher;
  try {
    thread_ = std::thread(
        ReadLoop, ThreadData{io_event_.Get(), window_.Get(), pipe, cipher, exit_event_.Get()});
  } catch (const std::exception&) {
    TraceA("CPipeGameReceive: thread creation failed");
    Stop();
    return false;
  }
  return true;
}

void CPipeGameReceive::Stop() {
  if (thread_.joinable()) {
    SetEvent(exit_event_.Get());
    thread_.join();
  }
  exit_event_.Reset();
  // Blocks still queued for the window will never be delivered.
  window_.Drain(kMsgPipeReceived, kMsgPipeReceived, ReleaseReceivedBlock);
  window_.Drain(kMsgPipeBroken, kMsgPipeBroken, [](LPARAM) {});
  window_.Destroy();
  io_event_.Reset();
  cipher_ = nullptr;
  handler_ = nullptr;
}

void CPipeGameReceive::Deliver(uint32_t length, const uint8_t* data) {
  if (handler_) handler_->OnReceiveData(length, data);
}

void CPipeGameReceive::DeliverBroken() {
  if (handler_) handler_->OnConnectionDestroy();
}

bool CPipeGameReceive::OnWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                       LRESULT* result) {
  if (message == kMsgPipeReceived) {
    // Freed after the handler, even if the handler stops this receiver.
    std::unique_ptr<ReceivedBlock> block(reinterpret_cast<ReceivedBlock*>(lparam));
    if (block) Deliver(block->Length(), block->Data());
    *result = 0;
    return true;
  }
  if (message == kMsgPipeBroken) {
    DeliverBroken();
    *result = 0;
    return true;
  }
  return false;
}

void CPipeGameReceive::ReadLoop(ThreadData data) {
  try {
    for (;;) {
      FrameHeader header;
      DWORD error = 0;
      PipeIo io = ReadExact(data.pipe, header, kFrameHeaderSize, data.io_event, data.exit_event,
                            INFINITE, &error);
      if (io == PipeIo::kExit) {
        TraceA("osprey CPipeGameReceive::ProcessLastError exit even");
        return;  // the owner stops us; it does not want to hear about it
      }
      if (io != PipeIo::kDone) {
        TraceA("Exception log out the Thread Read the HeadData (err=%lu)", error);
        PostMessageW(data.window, kMsgPipeBroken, 0, 0);
        return;
      }

      const DecodedFrameHeader decoded = DecodeFrameHeader(header);
      if (decoded.check != FrameHeaderCheck::kOk) {
        // The rest of the stream can no longer be framed: the connection is
        // as good as broken, and the owner must hear it.
        TraceA("pipe client revieve buf to big!!! ");
        PostMessageW(data.window, kMsgPipeBroken, 0, 0);
        return;
      }

      std::vector<uint8_t> body(decoded.body_length);
      if (!body.empty()) {
        io = ReadExact(data.pipe, body.data(), decoded.body_length, data.io_event, data.exit_event,
                       INFINITE, &error);
        if (io == PipeIo::kExit) return;
        if (io != PipeIo::kDone) {
          TraceA("Exception log out the Thread Read the Data (err=%lu)", error);
          PostMessageW(data.window, kMsgPipeBroken, 0, 0);
          return;
        }
      }

      std::unique_ptr<ReceivedBlock> block =
          ReceivedBlock::Open(*data.cipher, body.data(), decoded.body_length);
      if (!block) {
        // Never deliver what did not decipher; the framing is intact, so
        // the next message can still be read.
        TraceA("CPipeGameReceive: body of %u bytes does not decipher, dropped",
               decoded.body_length);
        continue;
      }
      // A full message queue (10000 posts on Windows) means the owner is
      // busy, not gone: wait for room rather than lose the message.
      while (
          !PostMessageW(data.window, kMsgPipeReceived, 0, reinterpret_cast<LPARAM>(block.get()))) {
        const DWORD post_error = GetLastError();
        if (post_error != ERROR_NOT_ENOUGH_QUOTA || !IsWindow(data.window)) {
          TraceA("CPipeGameReceive: window gone, err=%lu", post_error);
          return;
        }
        if (WaitForSingleObject(data.exit_event, 20) == WAIT_OBJECT_0) return;
      }
      block.release();  // the window procedure frees it
    }
  } catch (const std::exception&) {
    TraceA("CPipeGameReceive: out of memory, reading stops");
    PostMessageW(data.window, kMsgPipeBroken, 0, 0);
  }
}

}  // namespace lumora
