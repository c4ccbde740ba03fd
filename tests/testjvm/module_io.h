// The test libraries' one seam to the operating system: where their own file lies, the report and
// configuration beside it, and the few process services the fake JVM needs. Loading writes the
// record "attach" and unloading "detach" (DllMain on Windows, ELF constructor and destructor
// elsewhere), so that every library built with this file tells when it is in the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#if defined(_WIN32)
#define LUMORA_TESTJVM_EXPORT extern "C" __declspec(dllexport)
#else
#define LUMORA_TESTJVM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace lumora::testjvm {

// Appends `line` and a line feed to the report beside this library, written through at once so
// that a crash right after loses nothing. Without a known folder the line goes to standard error.
void record(std::string_view line);

// Records `line`, then ends the process at once (no handlers, no message box).
[[noreturn]] void recordAndDie(std::string_view line);

// Ends the process at once, abnormally: SIGABRT on POSIX, exit code 3 on Windows.
[[noreturn]] void endAbnormally();

// Ends the process at once with `code`, running nothing of its own or the C runtime's on the way
// (_Exit on POSIX, TerminateProcess on Windows).
[[noreturn]] void endProcessNow(std::int32_t code);

// The bytes of the configuration file beside this library; empty when there is none.
std::optional<std::string> readConfigFile();

// This library's file name as the process's code-page functions give it: GetModuleFileNameA on
// Windows, the name it was loaded by elsewhere. Empty when it cannot be had.
std::optional<std::string> narrowModuleFileName();

// Whether another party could open the file at `path` (UTF-8) for writing now, without changing
// it: on Windows an open for writing that shares everything succeeds; on POSIX an exclusive
// advisory lock can be taken (and is given back at once).
bool openableForWriting(const std::string& path);

// Whether a file exists at `path` (UTF-8).
bool fileExists(const std::string& path);

// Whether a file named `name` lies beside this library.
bool existsBesideLibrary(const char* name);

// Leaves `text` in a trace of the process's calls into the system: on Windows a call of
// OutputDebugStringA, which Wine's relay trace shows with its text, so that a test sees where the
// launcher's own calls fall; on POSIX nothing.
void markInTrace(const char* text);

std::uint64_t currentThreadId();
void sleepMilliseconds(std::uint32_t milliseconds);

}  // namespace lumora::testjvm
