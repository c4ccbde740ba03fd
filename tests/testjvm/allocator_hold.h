// A thread that holds the C runtime's allocator for good, as a JVM thread does that failed inside
// malloc: from then on every allocation of another thread that needs the allocator's lock waits
// for ever. Used to show that the launcher's abort hook allocates nothing.
#pragma once

#include <string_view>

namespace lumora::testjvm {

// Starts a thread that takes the allocator's lock and never gives it back, and returns once it
// holds it; false when this C runtime's allocator cannot be held so (a sanitizer's own allocator),
// and nothing is held then. Windows: the thread locks the C runtime's heap (HeapLock on
// _get_heap_handle()). Linux: the thread prints glibc's malloc_stats to a full pipe that is never
// read, and stays inside the write while it holds the main arena's lock; only with glibc's
// per-thread cache turned off (GLIBC_TUNABLES=glibc.malloc.tcache_count=0) does every allocation
// of the main thread need that lock, as every allocation does after a failure inside malloc.
// After it, `heldRecord` is recorded without an allocation.
bool holdAllocatorForGood(std::string_view heldRecord);

}  // namespace lumora::testjvm
