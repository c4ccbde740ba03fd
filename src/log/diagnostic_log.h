// The optional diagnostic log: a UTF-8 text file (byte-order mark first, CR LF line ends) in which
// a run records what it did. Every part of the launcher writes to it through DiagnosticLog::write,
// which does nothing while no log is open, so callers never check.
// The JVM's hooks write to it and close it from the JVM's own threads, so one lock serialises
// every open, write and close, whichever thread makes them.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "log/bounded_lock.h"

namespace lumora {

class DiagnosticLog {
 public:
  // Creates or empties the file and makes it the log; false when it cannot (missing folder, no
  // access, another run holds it), and the run then goes on without a log.
  static bool open(const std::u16string& path);

  static bool isOpen();

  // Writes the text exactly as it is, converted to UTF-8 with each LF as CR LF; it has reached
  // the operating system when this returns. A failed write is ignored, and so is a write after
  // the close.
  static void write(std::u16string_view text);

  // Closes the log; a second close does nothing, and so does every write until it is opened again.
  static void close();

  // The log held by this thread for a group of writes that must stay together: no other thread
  // opens, writes or closes it while one lives. Two ways to have it: wait for it (the launcher's
  // own code, which never holds it when it asks), or, for a hook that may run on a thread that
  // failed while holding it, ask with a bound (within).
  class Held {
   public:
    // Waits as long as it takes, also for this thread itself: only for code that can never run
    // while its own thread holds the log.
    Held();
    // Never waits on this thread itself: nothing when this thread holds the log already, or when
    // another thread keeps it longer than `limit`. Allocates nothing.
    static std::optional<Held> within(std::chrono::milliseconds limit);

    Held(Held&&) = default;
    Held& operator=(Held&&) = default;

    // As DiagnosticLog::write and close.
    void write(std::u16string_view text);
    void close();
    // Writes bytes that are in the log's form already (encodeTextForFile), as they are, with
    // plain system calls: allocates nothing, for the JVM's abort hook.
    void writeEncoded(std::string_view bytes);

   private:
    explicit Held(std::unique_lock<TrackedMutex> lock) : lock_(std::move(lock)) {}
    std::unique_lock<TrackedMutex> lock_;
  };
};

// A labelled value: the message (ending in a line feed), the value on the next line, then a line
// feed; three writes that stay together.
void logLabelledValue(std::u16string_view message, std::u16string_view value);

}  // namespace lumora
