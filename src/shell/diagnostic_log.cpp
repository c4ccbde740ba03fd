#include "shell/diagnostic_log.h"

#include <atomic>
#include <optional>
#include <thread>

#include "platform/os.h"
#include "platform/text_writer.h"
#include "shell/bounded_lock.h"

namespace lumora {
namespace {

// The process-wide log and its lock. Made once and never destroyed, so that a JVM thread that
// still writes while the process ends (its static objects being destroyed) finds them whole.
struct LogState {
  std::mutex lock;
  // The thread that holds the lock, so that a thread never waits on itself (a hook that fails
  // while it holds the log, and then ends the process through another hook).
  std::atomic<std::thread::id> holder{};
  std::optional<os::File> file;
};

LogState& state() {
  static LogState* const log = new LogState();
  return *log;
}

}  // namespace

DiagnosticLog::Held::Held() : lock_(state().lock) {
  state().holder.store(std::this_thread::get_id());
}

DiagnosticLog::Held::Held(std::chrono::milliseconds limit) : lock_(state().lock, std::defer_lock) {
  if (state().holder.load() == std::this_thread::get_id()) return;
  if (tryLockFor(lock_, limit)) state().holder.store(std::this_thread::get_id());
}

DiagnosticLog::Held::~Held() {
  if (lock_.owns_lock()) state().holder.store(std::thread::id());
}

void DiagnosticLog::Held::write(std::u16string_view text) {
  if (!held() || !state().file) return;
  const std::string bytes = encodeTextForFile(text);
  state().file->write(bytes.data(), bytes.size());
}

void DiagnosticLog::Held::close() {
  if (held()) state().file.reset();
}

bool DiagnosticLog::open(const std::u16string& path) {
  std::optional<os::File> file = os::File::createExclusive(path);
  if (!file) return false;
  file->write(kUtf8ByteOrderMark.data(), kUtf8ByteOrderMark.size());
  Held log;
  state().file = std::move(file);
  return true;
}

bool DiagnosticLog::isOpen() {
  Held log;
  return state().file.has_value();
}

void DiagnosticLog::write(std::u16string_view text) { Held().write(text); }

void DiagnosticLog::close() { Held().close(); }

void logLabelledValue(std::u16string_view message, std::u16string_view value) {
  DiagnosticLog::Held log;
  log.write(message);
  log.write(value);
  log.write(u"\n");
}

}  // namespace lumora
