#include "detached_thread.h"

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace lumora {

void StartDetachedThread(std::function<void()> body) {
  // Held from before the thread exists until after its detach; the thread
  // takes it last, so it cannot end while still joinable.
  auto gate = std::make_shared<std::mutex>();
  std::unique_lock<std::mutex> detaching(*gate);
  std::thread([gate, body = std::move(body)]() mutable {
    body();
    body = nullptr;  // what the body holds goes before the thread waits
    std::lock_guard<std::mutex> detached(*gate);
  }).detach();
}

}  // namespace lumora
