// A wait for a lock with a bound, for code that must go on when a lock never frees (a thread that
// failed while holding it).
#pragma once

#include <chrono>
#include <thread>

namespace lumora {

// Takes `lock` if it can be had within `limit`. Polls try_lock instead of a timed lock: that one
// is not seen by ThreadSanitizer, which would then report every later unlock as wrong.
template <typename Lockable>
bool tryLockFor(Lockable& lock, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace lumora
