#include "jre/jvm_hooks.h"

#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "jre/class_data_archive.h"
#include "platform/format_text.h"
#include "platform/jni.h"
#include "platform/os.h"
#include "shell/diagnostic_log.h"
#include "shell/launch_driver.h"

namespace lumora {
namespace {

// The hooks may be called on any of the JVM's threads. The lock guards the unfinished piece and
// the log writes made from the hooks; the flag is read without it on every print.
std::mutex hookLock;
std::atomic<bool> creating{false};
// What the JVM printed during the creation after its last line end. Made when the creation
// starts and freed when it ends, so that nothing of it outlives the creation.
std::string* unfinished = nullptr;

void logJvmLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  try {
    DiagnosticLog::write(os::fromNarrow(line) + u"\n");
  } catch (const std::bad_alloc&) {
    // The line is lost; the JVM goes on as it would without the log.
  }
}

// Logs every whole line that the unfinished piece now holds and keeps the rest. Lock held.
void logWholeLines() {
  std::size_t start = 0;
  for (std::size_t end; (end = unfinished->find('\n', start)) != std::string::npos;
       start = end + 1) {
    logJvmLine(std::string_view(*unfinished).substr(start, end - start));
  }
  unfinished->erase(0, start);
}

// Logs the unfinished piece as a line of its own. Lock held.
void logUnfinishedPiece() {
  if (unfinished == nullptr || unfinished->empty()) return;
  logJvmLine(*unfinished);
  unfinished->clear();
}

void keepForLog(const char* format, std::va_list arguments) {
  const std::optional<std::string> text = formatText(format, arguments);
  if (!text) return;
  std::lock_guard<std::mutex> lock(hookLock);
  if (unfinished == nullptr) return;
  try {
    unfinished->append(*text);
  } catch (const std::bad_alloc&) {
    return;
  }
  logWholeLines();
}

jni::jint JNICALL onPrint(std::FILE* stream, const char* format, std::va_list arguments) {
  if (creating.load()) keepForLog(format, arguments);
  return os::printJvmText(stream, format, arguments);
}

// The process is ending: the last texts go to the log, which is then closed, so that it is
// complete on the disk whatever the JVM does next.
void logLastWords(std::u16string_view message, std::optional<jni::jint> code) {
  std::lock_guard<std::mutex> lock(hookLock);
  logUnfinishedPiece();
  try {
    if (code) {
      logLabelledValue(message, os::fromNarrow(std::to_string(*code)));
    } else {
      DiagnosticLog::write(message);
    }
  } catch (const std::bad_alloc&) {
    // Nothing may be thrown back into the JVM.
  }
  DiagnosticLog::close();
}

// The JVM ends the process before a JVM exists: the user is told, as when no JVM could be created.
void showNoJvmBoxFromHook() {
  try {
    showNoJvmBox();
  } catch (const std::bad_alloc&) {
    // Nothing may be thrown back into the JVM.
  }
}

void JNICALL onExit(jni::jint code) {
  const bool duringCreation = creating.load();
  // The application ends the process: the JVM has written its class data by now.
  if (!duringCreation) keepWrittenClassData();
  logLastWords(u"The JVM ended the process. Exit code:\n", code);
  // A JVM that ends the process with a failure before it exists is a JVM that could not be
  // created, and the user is told so; a code of 0 is an end the options asked for.
  if (duringCreation && code != 0) showNoJvmBoxFromHook();
}

void JNICALL onAbort() {
  const bool duringCreation = creating.load();
  logLastWords(duringCreation ? u"The JVM ended the process while it was being created.\n"
                              : u"The JVM ended the process after a fatal error.\n",
               std::nullopt);
  // The JVM ends the process when this returns, with a code of its own that is never 0. An abort
  // while the application runs is a fatal error of the JVM, which reports it itself.
  if (duringCreation) showNoJvmBoxFromHook();
}

}  // namespace

bool appendJvmHooks(JvmOptionList& list) {
  const jni::VfprintfHook print = &onPrint;
  const jni::ExitHook exit = &onExit;
  const jni::AbortHook abort = &onAbort;
  return list.append(jni::kVfprintfHookName, reinterpret_cast<void*>(print)) &&
         list.append(jni::kExitHookName, reinterpret_cast<void*>(exit)) &&
         list.append(jni::kAbortHookName, reinterpret_cast<void*>(abort));
}

JvmCreation::JvmCreation() {
  std::lock_guard<std::mutex> lock(hookLock);
  unfinished = new (std::nothrow) std::string();
  creating.store(true);
}

JvmCreation::~JvmCreation() {
  std::lock_guard<std::mutex> lock(hookLock);
  creating.store(false);
  logUnfinishedPiece();
  delete unfinished;
  unfinished = nullptr;
}

}  // namespace lumora
