// Splits the launcher's byte stream into messages. Each frame is six ASCII
// decimal digits N, then N bytes: the text and a terminating zero byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumora::democlient {

struct FrameEvent {
  enum class Kind {
    kMessage,    // text holds the message bytes (up to the first zero byte)
    kTooLong,    // a frame longer than the limit was skipped; length holds N
    kBadHeader,  // the six header bytes were not digits; text holds them
  };
  Kind kind = Kind::kMessage;
  std::string text;
  size_t length = 0;
};

// Feed it whatever recv returned, in any pieces; it keeps at most one
// header and one frame body of max_frame bytes, so a hostile or broken peer
// cannot make it grow. Not thread-safe: one reader thread owns it.
class FrameReader {
 public:
  explicit FrameReader(size_t max_frame = 64 * 1024) : max_frame_(max_frame) {}

  std::vector<FrameEvent> Feed(const char* data, size_t size);

 private:
  enum class State { kHeader, kBody, kSkip };

  void FinishBody(std::vector<FrameEvent>& events);

  size_t max_frame_;
  State state_ = State::kHeader;
  std::string header_;
  std::string body_;
  size_t expected_ = 0;  // body bytes still missing (kBody) or to drop (kSkip)
};

}  // namespace lumora::democlient
