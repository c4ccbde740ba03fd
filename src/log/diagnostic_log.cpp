#include "log/diagnostic_log.h"

#include <optional>
#include <utility>

#include "log/bounded_lock.h"
#include "platform/os.h"
#include "text/text_writer.h"

namespace lumora {
namespace {

// The process-wide log and its lock. Made once and never destroyed, so that a JVM thread that
// still writes while the process ends (its static objects being destroyed) finds them whole.
// The lock knows its holder, so that a thread never waits on itself (a hook that fails while it
// holds the log, and then ends the process through another hook).
struct LogState {
  TrackedMutex lock;
  std::optional<os::File> file;
};

LogState& state() {
  static LogState* const log = new LogState();
  return *log;
}

}  // namespace

DiagnosticLog::Held::Held() : lock_(state().lock) {}

std::optional<DiagnosticLog::Held> DiagnosticLog::Held::within(std::chrono::milliseconds limit) {
  if (state().lock.heldByThisThread()) return std::nullopt;
  std::unique_lock<TrackedMutex> lock(state().lock, std::defer_lock);
  if (!tryLockFor(lock, limit)) return std::nullopt;
  return Held(std::move(lock));
}

void DiagnosticLog::Held::write(std::u16string_view text) {
  if (!lock_.owns_lock() || !state().file) return;
  const std::string bytes = encodeTextForFile(text);
  writeEncoded(bytes);
}

void DiagnosticLog::Held::writeEncoded(std::string_view bytes) {
  if (lock_.owns_lock() && state().file) state().file->write(bytes.data(), bytes.size());
}

void DiagnosticLog::Held::close() {
  if (lock_.owns_lock()) state().file.reset();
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
