// Failures of the operating-system seam on demand, for tests. Each function of the seam starts
// with one line,
//
//     LUMORA_FAULT_POINT("File::write", false);
//
// which, in a build with LUMORA_FAULT_INJECTION (CMake sets it only when the tests are built),
// makes the function return the given value, exactly what it returns when the system call behind
// it fails, whenever that call is the one chosen to fail. Without LUMORA_FAULT_INJECTION the line
// compiles to nothing. A function that returns nothing passes no value:
// `LUMORA_FAULT_POINT("initializeCom");`. A loop that fetches one item after another can fail
// part-way with `if (fault::failsNow("findEntries.next")) break;`.
//
// The call to fail is chosen per process by the environment variable LUMORA_FAIL_OS_CALL: `name`
// fails every call of that name, `name@N` only the Nth (counted from 1), so that a run can fail,
// say, the third write of the log and go on with the fourth. Unit tests choose one in-process with
// a ScopedFailure instead. Names are checked: a name that is not in kCalls below does not compile
// in a fault point or a ScopedFailure, and one in the variable makes the launcher refuse to run
// (see refuseUnknownChoice).
#pragma once

#include <cstddef>
#include <string_view>

namespace lumora::os::fault {

// Every call of the seam that can be made to fail.
inline constexpr std::string_view kCalls[] = {
    "executablePath",
    "setCurrentDirectory",
    "initializeCom",
    "secondsSinceEpoch",
    "toLocalTime",
    "newGuidText",
    "toNarrow",
    "toNarrowPath",
    "showMessageBox",
    "declarePerMonitorDpiAwareness",
    "browseForFolder",
    "File::openForReading",
    "File::createExclusive",
    "File::read",
    "File::write",
    "replaceFileAtomically",
    "findEntries",
    "findEntries.next",  // one further entry of a directory search that has begun
    "fileIdentity",
    "userDataFolder",
    "machineDataFolder",
    "userCacheFolder",
    "makeFolders",
    "canCreateFileIn",
    "isRegularFile",
    "fileWriteTime",
    "moveFileReplacing",
    "removeFile",
    "flushFileToDisk",
    "freeSpaceFor",
    "Library::loadJvm",
    "Library::loadFromRuntime",
    "Library::symbol",
    "printJvmText",
    "startBackgroundProcess",
    "PublicJreKey::open",
    "PublicJreKey::readJavaHome",
    "xml::String::make",
    "xml::Node::attributes",
    "xml::Node::text",
    "xml::AttributeMap::namedItem",
    "xml::Document::create",
    "xml::Document::load",
    "xml::Document::selectSingleNode",
};

constexpr bool isKnownCall(std::string_view name) {
  for (std::string_view call : kCalls) {
    if (call == name) return true;
  }
  return false;
}

// The name of a call of the seam, checked while compiling.
class Call {
 public:
  consteval Call(const char* name) : name_(name) {  // NOLINT: implicit on purpose
    if (!isKnownCall(name_)) throw "not a call of the operating-system seam (see kCalls)";
  }
  std::string_view name() const { return name_; }

 private:
  std::string_view name_;
};

// The exit code of a launcher whose LUMORA_FAIL_OS_CALL names no call of the seam.
inline constexpr int kExitUnknownCall = 97;

#ifdef LUMORA_FAULT_INJECTION

// Counts one call of `call` and tells whether it is to fail.
bool failsNow(Call call);

// Chooses `call` (every one, or only the Nth from now when `nth` is given) to fail until the
// object goes, in place of what the environment variable chose.
class ScopedFailure {
 public:
  explicit ScopedFailure(Call call, std::size_t nth = 0);
  ~ScopedFailure();
  ScopedFailure(const ScopedFailure&) = delete;
  ScopedFailure& operator=(const ScopedFailure&) = delete;
};

// When LUMORA_FAIL_OS_CALL is set but names no call of the seam (or its count is no number from
// 1 up): writes a line saying so to standard error and returns true, and the launcher then ends
// with kExitUnknownCall instead of running without the failure a test asked for.
bool refuseUnknownChoice();

#define LUMORA_FAULT_POINT(name, ...)                            \
  do {                                                           \
    if (::lumora::os::fault::failsNow(name)) return __VA_ARGS__; \
  } while (false)

#else

constexpr bool failsNow(Call) { return false; }
constexpr bool refuseUnknownChoice() { return false; }

#define LUMORA_FAULT_POINT(name, ...) static_cast<void>(::lumora::os::fault::Call(name))

#endif

}  // namespace lumora::os::fault
