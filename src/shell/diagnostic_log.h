// The optional diagnostic log: a UTF-8 text file (byte-order mark first, CR LF line ends) in which
// a run records what it did. Every part of the launcher writes to it through DiagnosticLog::write,
// which does nothing while no log is open, so callers never check.
// The JVM's hooks write to it and close it from the JVM's own threads, so one lock serialises
// every open, write and close, whichever thread makes them.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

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
  // opens, writes or closes it while one lives.
  class Held {
   public:
    // Waits as long as it takes.
    Held();
    // Waits at most `limit`; held() tells whether the log was had. Never waits on this thread
    // itself (a thread that already holds it does not get it again).
    explicit Held(std::chrono::milliseconds limit);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    bool held() const { return lock_.owns_lock(); }
    // As DiagnosticLog::write and close; nothing when the log was not had.
    void write(std::u16string_view text);
    void close();

   private:
    std::unique_lock<std::mutex> lock_;
  };
};

// A labelled value: the message (ending in a line feed), the value on the next line, then a line
// feed; three writes that stay together.
void logLabelledValue(std::u16string_view message, std::u16string_view value);

}  // namespace lumora
