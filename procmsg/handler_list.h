// The ordered list of user handlers of one message object, with the two
// fan-out rules: the client's (a handler disabled during an event is
// skipped for the rest of it) and the server's (every handler enabled when
// the event began receives it).
//
// One thread (the message-loop thread) owns a list. Removal only disables
// an entry; entries go when no fan-out is running, so handlers may add and
// remove handlers, themselves included, from inside a callback.
#pragma once

#include <algorithm>
#include <vector>

namespace lumora {

template <class Handler>
class HandlerList {
 public:
  // A handler already present is enabled again, keeping its place.
  void Add(Handler* handler) {
    for (auto& entry : entries_) {
      if (entry.handler == handler) {
        entry.enabled = true;
        return;
      }
    }
    entries_.push_back({handler, true});
  }

  void Remove(Handler* handler) {
    for (auto& entry : entries_) {
      if (entry.handler == handler) entry.enabled = false;
    }
  }

  void Clear() {
    for (auto& entry : entries_) entry.enabled = false;
    Purge();
  }

  // Client rule: walk the live list; an entry is called if it is enabled
  // when the walk reaches it.
  template <class Call>
  void FanOutLive(Call call) {
    ++depth_;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].enabled) call(entries_[i].handler);
    }
    --depth_;
    Purge();
  }

  // Server rule: everyone enabled when the event began is called.
  template <class Call>
  void FanOutSnapshot(Call call) {
    const std::vector<Entry> snapshot = entries_;
    Purge();
    ++depth_;
    for (const auto& entry : snapshot) {
      if (entry.enabled) call(entry.handler);
    }
    --depth_;
    Purge();
  }

  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    Handler* handler;
    bool enabled;
  };

  // Physically drops disabled entries, but never under a running walk.
  void Purge() {
    if (depth_ > 0) return;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& entry) { return !entry.enabled; }),
                   entries_.end());
  }

  std::vector<Entry> entries_;
  int depth_ = 0;
};

}  // namespace lumora
