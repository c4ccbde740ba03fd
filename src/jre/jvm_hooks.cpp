#include "jre/jvm_hooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jre/aot_cache_files.h"
#include "jre/class_data_archive.h"
#include "jre/no_jvm_box.h"
#include "log/bounded_lock.h"
#include "log/diagnostic_log.h"
#include "platform/format_text.h"
#include "platform/jni.h"
#include "platform/os.h"
#include "text/text_writer.h"

namespace lumora {
namespace {

// The hooks are called on any of the JVM's threads, and nothing may leave one: each catches
// everything, since an exception would unwind through the JVM's C frames.

// How long the abort hook waits for the pieces and for the log: a JVM that aborts because a
// thread failed while holding one would otherwise hang instead of ending.
constexpr std::chrono::milliseconds kAbortWait{200};

// What one JVM thread printed on one stream during the creation after its last line end there.
// Pieces of different threads, or of one thread's two streams, never make one line: HotSpot's
// warnings send their prefix through the hook on standard error and their text past it, and the
// same thread's next line on standard output is no part of them.
struct Piece {
  std::uint64_t thread;
  const std::FILE* stream;  // the JVM's own stream, only compared
  std::string text;
  // `text` as the log writes it as a line of its own, made whenever the text changes, so that the
  // abort hook, which may allocate nothing, has it ready.
  std::string logged;
};

// The unfinished pieces, in the order they began. The lock guards the list; it is taken before the
// log. Made once and never destroyed, like the log, for threads still printing as the process ends.
struct Pieces {
  TrackedMutex lock;
  std::atomic<bool> creating{false};
  std::vector<Piece> unfinished;
};

Pieces& pieces() {
  static Pieces* const p = new Pieces();
  return *p;
}

// What the abort hook writes and shows, made before any JVM exists: the hook may run while a
// failed thread holds the allocator's lock, so it allocates nothing.
struct AbortWords {
  std::string whileCreated =
      encodeTextForFile(u"The JVM ended the process while it was being created.\n");
  std::string afterFatalError =
      encodeTextForFile(u"The JVM ended the process after a fatal error.\n");
  const os::ReadyMessageBox& noJvmBox = lumora::noJvmBox();
};

const AbortWords& abortWords() {
  static const AbortWords* const words = new AbortWords();
  return *words;
}

// `line` in the log's form as a line of its own: without a CR that ended it, with a line end.
std::string asLogLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return encodeTextForFile(os::fromNarrow(line) + u"\n");
}

// Logs every whole line that the text now holds and keeps the rest.
void logWholeLines(std::string& text) {
  const std::size_t lastEnd = text.rfind('\n');
  if (lastEnd == std::string::npos) return;
  DiagnosticLog::Held log;
  for (std::size_t start = 0, end; start <= lastEnd; start = end + 1) {
    end = text.find('\n', start);
    log.writeEncoded(asLogLine(std::string_view(text).substr(start, end - start)));
  }
  text.erase(0, lastEnd + 1);
}

// Logs each unfinished piece as a line of its own. Pieces lock held.
void logUnfinishedPieces(DiagnosticLog::Held& log) {
  for (const Piece& piece : pieces().unfinished) log.writeEncoded(piece.logged);
}

void keepForLog(const std::FILE* stream, const char* format, std::va_list arguments) {
  const std::optional<std::string> text = formatText(format, arguments);
  if (!text) return;
  const std::uint64_t thread = os::currentThreadId();
  std::lock_guard<TrackedMutex> lock(pieces().lock);
  if (!pieces().creating.load()) return;
  std::vector<Piece>& unfinished = pieces().unfinished;
  auto piece = std::find_if(unfinished.begin(), unfinished.end(), [&](const Piece& p) {
    return p.thread == thread && p.stream == stream;
  });
  if (piece == unfinished.end()) piece = unfinished.insert(piece, Piece{thread, stream, {}, {}});
  piece->logged.clear();
  piece->text.append(*text);
  logWholeLines(piece->text);
  if (piece->text.empty()) {
    unfinished.erase(piece);
  } else {
    piece->logged = asLogLine(piece->text);
  }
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
      keepForLog(stream, format, arguments);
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

void JNICALL onExit(jni::jint code) noexcept {
  const bool duringCreation = pieces().creating.load();
  try {
    // The application ends the process: the JVM has written its class data by now.
    if (!duringCreation) keepWrittenClassData();
  } catch (...) {
    // Without the rename the run ends as it would without class data kept.
  }
  try {
    // The process is ending: the last texts go to the log, which is then closed, so that it is
    // complete on the disk whatever the JVM does next.
    std::lock_guard<TrackedMutex> lock(pieces().lock);
    DiagnosticLog::Held log;
    logUnfinishedPieces(log);
    pieces().unfinished.clear();
    log.write(u"The JVM ended the process. Exit code:\n");
    log.write(os::fromNarrow(std::to_string(code)));
    log.write(u"\n");
    log.close();
  } catch (...) {
    // The log stays as it was; the process ends all the same.
  }
  // A JVM that ends the process with a failure before it exists is a JVM that could not be
  // created, and the user is told so; a code of 0 is an end the options asked for.
  if (duringCreation && code != 0) {
    try {
      noJvmBox().show();
    } catch (...) {
      // Nothing may be thrown back into the JVM.
    }
  }
}

// The abort hook's last words: the unfinished pieces and `words` go to the log, which is then
// closed. It may run on a thread that failed inside the allocator or while it held the pieces or
// the log, so it allocates nothing, writes with plain system calls, never waits on its own thread
// and waits for another thread's hold only kAbortWait: what it cannot have in that time is skipped.
void logLastWordsAtAbort(std::string_view words) {
  std::unique_lock<TrackedMutex> piecesHeld(pieces().lock, std::defer_lock);
  const bool withPieces =
      !pieces().lock.heldByThisThread() && tryLockFor(piecesHeld, kAbortWait);
  std::optional<DiagnosticLog::Held> log = DiagnosticLog::Held::within(kAbortWait);
  if (!log) return;
  if (withPieces) logUnfinishedPieces(*log);
  log->writeEncoded(words);
  log->close();
}

void JNICALL onAbort() noexcept {
  const bool duringCreation = pieces().creating.load();
  const AbortWords& words = abortWords();
  try {
    logLastWordsAtAbort(duringCreation ? words.whileCreated : words.afterFatalError);
  } catch (...) {
    // As in onExit.
  }
  // The JVM ends the process when this returns, with a code of its own that is never 0. An abort
  // while the application runs is a fatal error of the JVM, which reports it itself.
  if (duringCreation) words.noJvmBox.show();
}

}  // namespace

bool appendJvmHooks(JvmOptionList& list) {
  try {
    // Made now, before any JVM thread can abort: the log's state, the pieces, the abort's words
    // and its box.
    DiagnosticLog::isOpen();
    pieces();
    abortWords();
  } catch (...) {
    return false;
  }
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
    std::lock_guard<TrackedMutex> lock(pieces().lock);
    DiagnosticLog::Held log;
    logUnfinishedPieces(log);
    pieces().unfinished.clear();
  } catch (...) {
    // The unfinished pieces are lost to the log.
  }
}

}  // namespace lumora
