#include "jre/jvm_hooks.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "jre/aot_cache_files.h"
#include "jre/class_data_archive.h"
#include "platform/format_text.h"
#include "platform/jni.h"
#include "platform/os.h"
#include "shell/bounded_lock.h"
#include "shell/diagnostic_log.h"
#include "shell/launch_driver.h"

namespace lumora {
namespace {

// The hooks are called on any of the JVM's threads, and nothing may leave one: each catches
// everything, since an exception would unwind through the JVM's C frames.

// How long the abort hook waits for the log (and for the pieces): a JVM that aborts because a
// thread failed while holding them would otherwise hang instead of ending.
constexpr std::chrono::milliseconds kAbortWait{200};

// What each JVM thread printed during the creation after its last line end, so that pieces of
// different threads never make one line. The lock guards the map; it is taken before the log.
// Made once and never destroyed, like the log, for threads still printing as the process ends.
struct Pieces {
  std::mutex lock;
  std::atomic<bool> creating{false};
  std::map<std::thread::id, std::string> unfinished;
};

Pieces& pieces() {
  static Pieces* const p = new Pieces();
  return *p;
}

void logJvmLine(DiagnosticLog::Held& log, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  log.write(os::fromNarrow(line) + u"\n");
}

// Logs every whole line that the piece now holds and keeps the rest.
void logWholeLines(std::string& piece) {
  const std::size_t lastEnd = piece.rfind('\n');
  if (lastEnd == std::string::npos) return;
  DiagnosticLog::Held log;
  for (std::size_t start = 0, end; start <= lastEnd; start = end + 1) {
    end = piece.find('\n', start);
    logJvmLine(log, std::string_view(piece).substr(start, end - start));
  }
  piece.erase(0, lastEnd + 1);
}

// Logs each thread's unfinished piece as a line of its own and forgets them. Pieces lock held.
void logUnfinishedPieces(DiagnosticLog::Held& log) {
  for (const auto& [thread, piece] : pieces().unfinished) {
    if (!piece.empty()) logJvmLine(log, piece);
  }
  pieces().unfinished.clear();
}

void keepForLog(const char* format, std::va_list arguments) {
  const std::optional<std::string> text = formatText(format, arguments);
  if (!text) return;
  std::lock_guard<std::mutex> lock(pieces().lock);
  if (!pieces().creating.load()) return;
  const auto entry = pieces().unfinished.try_emplace(std::this_thread::get_id()).first;
  std::string& piece = entry->second;
  piece.append(*text);
  logWholeLines(piece);
  if (piece.empty()) pieces().unfinished.erase(entry);
}

// The text when it is the recording's line that the log takes instead of the console.
std::optional<std::string> recordedLine(const char* format, std::va_list arguments) {
  if (!aotRecordingActive()) return std::nullopt;
  std::optional<std::string> text = formatText(format, arguments);
  if (!text || !takeAotRecordedLine(*text)) return std::nullopt;
  return text;
}

jni::jint JNICALL onPrint(std::FILE* stream, const char* format, std::va_list arguments) noexcept {
  try {
    if (pieces().creating.load()) {
      keepForLog(format, arguments);
    } else if (const std::optional<std::string> text = recordedLine(format, arguments)) {
      return static_cast<jni::jint>(text->size());
    }
  } catch (...) {
    // The text is lost to the log; the JVM's own stream still gets it.
  }
  try {
    return os::printJvmText(stream, format, arguments);
  } catch (...) {
    return -1;
  }
}

// The process is ending: the last texts go to the log, which is then closed, so that it is
// complete on the disk whatever the JVM does next. With a wait limit, the log is skipped when it
// cannot be had in that time.
void logLastWords(std::u16string_view message, std::optional<jni::jint> code,
                  std::optional<std::chrono::milliseconds> limit) {
  std::unique_lock<std::mutex> lock(pieces().lock, std::defer_lock);
  if (!limit) {
    lock.lock();
  } else if (!tryLockFor(lock, *limit)) {
    return;
  }
  std::optional<DiagnosticLog::Held> log;
  if (limit) {
    log.emplace(*limit);
  } else {
    log.emplace();
  }
  if (!log->held()) return;
  logUnfinishedPieces(*log);
  log->write(message);
  if (code) {
    log->write(os::fromNarrow(std::to_string(*code)));
    log->write(u"\n");
  }
  log->close();
}

// The JVM ends the process before a JVM exists: the user is told, as when no JVM could be created.
void showNoJvmBoxFromHook() noexcept {
  try {
    showNoJvmBox();
  } catch (...) {
    // Nothing may be thrown back into the JVM.
  }
}

void JNICALL onExit(jni::jint code) noexcept {
  const bool duringCreation = pieces().creating.load();
  try {
    // The application ends the process: the JVM has written its class data by now.
    if (!duringCreation) keepWrittenClassData();
  } catch (...) {
    // Without the rename the run ends as it would without class data kept.
  }
  try {
    logLastWords(u"The JVM ended the process. Exit code:\n", code, std::nullopt);
  } catch (...) {
    // The log stays as it was; the process ends all the same.
  }
  // A JVM that ends the process with a failure before it exists is a JVM that could not be
  // created, and the user is told so; a code of 0 is an end the options asked for.
  if (duringCreation && code != 0) showNoJvmBoxFromHook();
}

void JNICALL onAbort() noexcept {
  const bool duringCreation = pieces().creating.load();
  try {
    logLastWords(duringCreation ? u"The JVM ended the process while it was being created.\n"
                                : u"The JVM ended the process after a fatal error.\n",
                 std::nullopt, kAbortWait);
  } catch (...) {
    // As in onExit.
  }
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

JvmCreation::JvmCreation() { pieces().creating.store(true); }

JvmCreation::~JvmCreation() {
  pieces().creating.store(false);
  try {
    std::lock_guard<std::mutex> lock(pieces().lock);
    DiagnosticLog::Held log;
    logUnfinishedPieces(log);
  } catch (...) {
    // The unfinished pieces are lost to the log.
  }
}

}  // namespace lumora
