// Locks for code that must go on when a lock never frees (a thread that failed while holding it),
// such as the JVM's abort hook.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/os.h"

namespace lumora {

// Takes `lock` if it can be had within `limit`. Polls try_lock instead of a timed lock: that one
// is not seen by ThreadSanitizer, which would then report every later unlock as wrong. Allocates
// nothing.
template <typename Lockable>
bool tryLockFor(Lockable& lock, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A mutex that knows which thread holds it, so that a hook that runs after a failure on a thread
// that held it (and holds it still) can tell, instead of waiting on itself.
class TrackedMutex {
 public:
  void lock() {
    mutex_.lock();
    holder_.store(os::currentThreadId());
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    holder_.store(os::currentThreadId());
    return true;
  }
  void unlock() {
    holder_.store(kNoThread);
    mutex_.unlock();
  }
  bool heldByThisThread() const { return holder_.load() == os::currentThreadId(); }

 private:
  static constexpr std::uint64_t kNoThread = 0;
  std::mutex mutex_;
  std::atomic<std::uint64_t> holder_{kNoThread};
};

}  // namespace lumora
