#include "frame_reader.h"

#include <algorithm>

namespace lumora::democlient {
namespace {

constexpr size_t kHeaderSize = 6;

bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<FrameEvent> FrameReader::Feed(const char* data, size_t size) {
  std::vector<FrameEvent> events;
  size_t pos = 0;
  while (pos < size) {
    if (state_ == State::kHeader) {
      const size_t take = std::min(kHeaderSize - header_.size(), size - pos);
      header_.append(data + pos, take);
      pos += take;
      if (header_.size() < kHeaderSize) break;
      if (!AllDigits(header_)) {
        // The stream is out of step and there is no marker to find the next
        // frame by. The launcher writes one frame per send, so a fresh read
        // most often starts on a boundary again: drop the rest of this one.
        events.push_back({FrameEvent::Kind::kBadHeader, header_, 0});
        header_.clear();
        return events;
      }
      const size_t length = std::stoul(header_);
      header_.clear();
      if (length == 0) {
        events.push_back({FrameEvent::Kind::kMessage, std::string(), 0});
      } else if (length > max_frame_) {
        events.push_back({FrameEvent::Kind::kTooLong, std::string(), length});
        state_ = State::kSkip;
        expected_ = length;
      } else {
        state_ = State::kBody;
        expected_ = length;
        body_.clear();
        body_.reserve(length);
      }
      continue;
    }
    const size_t take = std::min(expected_, size - pos);
    if (state_ == State::kBody) body_.append(data + pos, take);
    pos += take;
    expected_ -= take;
    if (expected_ == 0) {
      if (state_ == State::kBody) FinishBody(events);
      state_ = State::kHeader;
    }
  }
  return events;
}

void FrameReader::FinishBody(std::vector<FrameEvent>& events) {
  // The zero byte ends the text; a frame without one still yields its bytes.
  const size_t end = body_.find('\0');
  FrameEvent event{FrameEvent::Kind::kMessage, body_.substr(0, end), body_.size()};
  events.push_back(std::move(event));
  body_.clear();
}

}  // namespace lumora::democlient
