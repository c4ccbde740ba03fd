// How the test JVM uses the launcher's hooks, as a real JVM does: its own messages go through the
// print hook with its standard output (a stream of the test JVM's own C runtime on Windows), and
// the exit and abort hooks are called before it ends the process.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "allocator_hold.h"
#include "aot_record.h"
#include "jvm_state.h"
#include "module_io.h"

namespace lumora::testjvm {

namespace {

void callPrintHook(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  jvm().hooks.print(stream, format, arguments);
  va_end(arguments);
}

}  // namespace

void jvmPrint(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  if (jvm().hooks.print) {
    jvm().hooks.print(stdout, format, arguments);
  } else {
    std::vfprintf(stdout, format, arguments);
    std::fflush(stdout);
  }
  va_end(arguments);
}

void jvmExit(std::int32_t code) {
  record("exit " + std::to_string(code));
  recordAotConfiguration();  // as HotSpot does before it calls the exit hook
  if (jvm().hooks.exit) jvm().hooks.exit(code);
  std::fflush(stdout);
  std::exit(code);
}

void jvmWarn(const std::string& text) {
  if (jvm().hooks.print) {
    callPrintHook(stderr, "%s", "OpenJDK 64-Bit Server VM warning: ");
  } else {
    std::fputs("OpenJDK 64-Bit Server VM warning: ", stderr);
  }
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

void jvmAbort(std::optional<std::int32_t> exitCode, bool holdAllocator) {
  record("abort");
  if (holdAllocator && holdAllocatorForGood("allocator held")) {
    // Nothing here may allocate any more: the C runtime's exit would wait for the allocator.
    if (jvm().hooks.abort) jvm().hooks.abort();
    if (exitCode) endProcessNow(*exitCode);
    endAbnormally();
  }
  if (jvm().hooks.abort) jvm().hooks.abort();
  std::fflush(stdout);
  if (exitCode) std::exit(*exitCode);
  endAbnormally();
}

}  // namespace lumora::testjvm
