// How the test JVM uses the launcher's hooks, as a real JVM does: its own messages go through the
// print hook with its standard output (a stream of the test JVM's own C runtime on Windows), and
// the exit and abort hooks are called before it ends the process.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "aot_record.h"
#include "jvm_state.h"
#include "module_io.h"

namespace lumora::testjvm {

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

void jvmAbort(std::optional<std::int32_t> exitCode) {
  record("abort");
  if (jvm().hooks.abort) jvm().hooks.abort();
  std::fflush(stdout);
  if (exitCode) std::exit(*exitCode);
  endAbnormally();
}

}  // namespace lumora::testjvm
