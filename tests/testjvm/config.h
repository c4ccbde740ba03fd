// What the test JVM is told to do, from the `key=value` lines of testjvm.cfg. No file, or an empty
// one, means every step succeeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::testjvm {

// abort: like a JVM that cannot reserve its heap, prints why, calls the abort hook and ends the
// process with exit code 1 from inside the creation. refuse-written: refuses after writing the JVM
// and environment handles all the same.
enum class CreateOutcome { kSucceed, kRefuse, kPositive, kAbort, kRefuseWritten };

struct Config {
  // create=succeed|refuse|positive|abort|refuse-written
  CreateOutcome create = CreateOutcome::kSucceed;
  // create.say=<text>: printed during the creation, whatever its outcome, without a line end.
  std::optional<std::string> createSays;
  // create.warn=<text>: printed during the creation as HotSpot prints a warning: its prefix
  // "OpenJDK 64-Bit Server VM warning: " through the print hook with the JVM's standard error,
  // without a line end, then <text> and a line end straight to standard error.
  std::optional<std::string> createWarns;
  // create.line=<text>: printed during the creation after create.warn and create.say, with a line
  // end, through the print hook with the JVM's standard output.
  std::optional<std::string> createLine;
  // create.exit=<n>: the creation ends the process: the exit hook, then the process ends with n.
  std::optional<std::int32_t> createExitCode;
  // create.threads=print: two threads print during the creation, their pieces alternating
  // ("alpha beta gamma" and "one two three").
  bool createPrintsFromThreads = false;
  bool stringClassMissing = false;                 // stringclass=missing
  bool mainClassMissing = false;                   // mainclass=missing
  bool mainMethodMissing = false;                  // mainmethod=missing
  bool newArrayFails = false;                      // newarray=fail
  bool newStringFails = false;                     // newstring=fail
  bool mainThrows = false;                         // main=throw
  // main=abort: main meets a fatal error: prints, calls the abort hook and dies (SIGABRT on
  // POSIX, exit code 3 on Windows).
  bool mainAborts = false;
  // abort.allocator=held: when the JVM aborts (create=abort, main=abort), another thread first
  // takes the C runtime's allocator for good (see holdAllocatorForGood), as after a failure
  // inside malloc, and records "allocator held" when it has; after the abort hook the process
  // ends at once.
  bool abortHoldsAllocator = false;
  // main.exit=<n>: main calls System.exit(n): the exit hook, then the process ends with n.
  std::optional<std::int32_t> mainExitCode;
  // main.exit_thread=<n>: main starts an application thread that calls System.exit(n) after
  // main.exit_thread_delay_ms=<ms>, while main goes on (and returns, or throws).
  std::optional<std::int32_t> exitThreadCode;
  std::uint32_t exitThreadDelayMs = 0;
  // options=unrecorded: the option texts are left out of the report (benchmarks, where escaping a
  // long class path would be the test JVM's cost, not the launcher's).
  bool optionTextsUnrecorded = false;
  // modulename=record: the library's own file name, as the code-page functions give it
  // (GetModuleFileNameA on Windows), is recorded when a JVM is asked for, as "module-name ...".
  bool moduleNameRecorded = false;
  // marks=trace: a successful creation, as its last step, and main, as its first, leave the marks
  // "testjvm: created" and "testjvm: main" in a trace of the process's calls (see markInTrace).
  bool traceMarks = false;
  std::uint32_t mainSleepMs = 0;                   // main.sleep_ms=<n>
  std::uint32_t destroySleepMs = 0;                // destroy.sleep_ms=<n>
  // log=<path>: DestroyJavaVM records whether another party could open this file for writing
  // then ("log closed") or not ("log held").
  std::string logPath;
  // main.wait_for=<path>: main returns only once this file exists (after main.sleep_ms).
  std::string mainWaitFor;
};

// Parses the file's text. Blank lines and lines starting with '#' are skipped; spaces around keys
// and values and a CR before the line feed do not matter. On a line it does not understand it
// returns nothing and puts the line in *badLine, so that a mistyped test fails instead of
// silently testing the default.
std::optional<Config> parseConfig(std::string_view text, std::string* badLine);

}  // namespace lumora::testjvm
