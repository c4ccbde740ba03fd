#include "allocator_hold.h"

#include "module_io.h"

#if defined(_WIN32)
#include <windows.h>

#include <malloc.h>
#else
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

#include <atomic>
#include <chrono>
#include <thread>

namespace lumora::testjvm {
namespace {

// How long the hold may take to begin before it counts as impossible.
constexpr std::chrono::seconds kHoldWait{10};

#if defined(_WIN32)

std::atomic<bool> heapLocked{false};

DWORD WINAPI lockHeap(LPVOID) {
  HeapLock(reinterpret_cast<HANDLE>(_get_heap_handle()));
  heapLocked.store(true);
  for (;;) Sleep(INFINITE);
}

bool startHold() {
  const HANDLE thread = CreateThread(nullptr, 0, &lockHeap, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  const auto deadline = std::chrono::steady_clock::now() + kHoldWait;
  while (!heapLocked.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(1);
  }
  return true;
}

#else

std::atomic<long> statsThread{0};
std::atomic<bool> statsReturned{false};

void* printStats(void*) {
  statsThread.store(syscall(SYS_gettid));
  malloc_stats();
  statsReturned.store(true);
  return nullptr;
}

// A pipe that holds as much as it can and is never read: a write to it waits for good.
int fullPipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  static const char kBlock[4096] = {};
  while (write(ends[1], kBlock, sizeof kBlock) > 0 || errno == EINTR) {
  }
  fcntl(ends[1], F_SETFL, 0);
  return ends[1];
}

// Whether the thread `id` of this process is inside a write to `fd` (its system call as
// /proc/self/task/<id>/syscall shows it: the call's number, then its arguments).
bool writingTo(long id, int fd) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", id);
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  char text[256] = {};
  const ssize_t count = read(file, text, sizeof text - 1);
  close(file);
  if (count <= 0) return false;
  long call = -1;
  unsigned long first = 0;
  return std::sscanf(text, "%ld 0x%lx", &call, &first) == 2 && call == SYS_write &&
         first == static_cast<unsigned long>(fd);
}

// glibc's malloc_stats prints each arena's figures to stderr while it holds that arena's lock,
// beginning with the main arena, the one the process's main thread allocates from. With stderr
// for a moment a full pipe without buffering, the printing thread stays inside its first write.
bool startHold() {
  const int fd = fullPipe();
  if (fd < 0) return false;
  std::FILE* full = fdopen(fd, "w");
  if (full == nullptr) return false;
  std::setvbuf(full, nullptr, _IONBF, 0);
  std::FILE* const saved = stderr;
  stderr = full;
  pthread_t thread;
  const bool started = pthread_create(&thread, nullptr, &printStats, nullptr) == 0;
  if (started) pthread_detach(thread);
  bool held = false;
  const auto deadline = std::chrono::steady_clock::now() + kHoldWait;
  while (started && !held && !statsReturned.load() &&
         std::chrono::steady_clock::now() < deadline) {
    const long id = statsThread.load();
    held = id != 0 && writingTo(id, fd);
    if (!held) sleepMilliseconds(1);
  }
  stderr = saved;
  return held;
}

#endif

}  // namespace

bool holdAllocatorForGood(std::string_view heldRecord) {
  const ReadyRecord record(heldRecord);
  if (!startHold()) return false;
  record.write();
  return true;
}

}  // namespace lumora::testjvm
