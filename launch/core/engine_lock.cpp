#include "engine_lock.h"

namespace lumora {

std::recursive_mutex& EngineLock() {
  // Leaked on purpose: threads may still log while static destructors run.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

}  // namespace lumora
