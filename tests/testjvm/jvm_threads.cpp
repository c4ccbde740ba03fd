#include "jvm_threads.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "jvm_state.h"
#include "module_io.h"

namespace lumora::testjvm {

void printFromTwoThreads() {
  static const char* const kPieces[2][3] = {{"alpha ", "beta ", "gamma\n"},
                                            {"one ", "two ", "three\n"}};
  std::mutex lock;
  std::condition_variable turnTaken;
  int turn = 0;  // the thread whose piece is next: turn % 2
  auto printer = [&](int thread) {
    for (const char* piece : kPieces[thread]) {
      std::unique_lock<std::mutex> held(lock);
      turnTaken.wait(held, [&] { return turn % 2 == thread; });
      jvmPrint("%s", piece);
      ++turn;
      turnTaken.notify_all();
    }
  };
  std::thread first(printer, 0);
  std::thread second(printer, 1);
  first.join();
  second.join();
}

void startExitThread(std::int32_t code, std::uint32_t delayMs) {
  const jni::ExitHook exit = jvm().hooks.exit;
  std::thread([exit, code, delayMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // Nothing is recorded: the process may be ending on the launcher's thread meanwhile, which
    // unloads this library's report folder.
    if (exit) exit(code);
    std::fflush(stdout);
    // Ends at once: the launcher's thread may be ending the process at the same time, and two
    // concurrent exit() calls would race on the C runtime's exit handlers (and, under Wine, on
    // the process's handles).
    endProcessNow(code);
  }).detach();
}

}  // namespace lumora::testjvm
