/*
 * Finds the folder of this loaded library once, when it loads, and builds every report and
 * configuration path beside it. Each report line is appended by opening the file, writing and
 * closing it again. Windows and POSIX each get their own file, path and process-ending primitives,
 * and small owning wrappers close handles on scope exit. Loading records "attach" and unloading
 * records "detach" through the module's entry hooks. Unloading frees the folder only after its
 * record, because writing that record needs the folder.
 */
#include "module_io.h"

#include <cstdio>

#include "report.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#endif

namespace lumora::testjvm {
namespace {

#if defined(_WIN32)

using NativePath = std::wstring;

// Owns one Win32 handle and closes it once on destruction. Copying is deleted so that no handle is
// closed twice. CreateFileW's failure value is the only value treated as invalid.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Looks up the module holding this very function by its address, without changing its reference
// count. GetModuleFileNameW returns the full buffer size when it truncates, so the buffer doubles
// until the name fits. For example, a 300-character name with a 260-character buffer gives n =
// 260, then 520, then the name is cut to 300. Returns the folder with its trailing separator, or
// empty on failure.
NativePath findModuleFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&findModuleFolder), &self)) {
    return {};
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  auto sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? std::wstring{} : path.substr(0, sep + 1);
}

// Each byte becomes one wide character, so this suits ASCII names only.
NativePath nativeName(const char* name) {
  std::string_view ascii(name);
  return NativePath(ascii.begin(), ascii.end());
}

// FILE_APPEND_DATA puts each write at the end, and OPEN_ALWAYS creates a missing report. Sharing
// everything keeps others who read the report from blocking the write. An open that fails drops
// the line silently.
void appendToFile(const NativePath& path, std::string_view bytes) {
  Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return;
  DWORD written = 0;
  WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Reads in 4096-byte chunks until ReadFile fails or returns nothing. Only a failed open gives
// nullopt, and a missing file gives an empty result.
std::optional<std::string> readFile(const NativePath& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

// The empty loop satisfies [[noreturn]], because TerminateProcess is not declared that way.
[[noreturn]] void dieNow() {
  // Not abort(): in a GUI process the C runtime would show a box and wait for a click.
  TerminateProcess(GetCurrentProcess(), 3);
  for (;;) {
  }
}

[[noreturn]] void endNow(std::int32_t code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  for (;;) {
  }
}

#else  // POSIX

using NativePath = std::string;

// Owns one descriptor and closes it once on destruction; negative values mean the open failed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (valid()) close(fd_);
  }
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }

 private:
  int fd_;
};

// dladdr on this function gives the name the library was loaded by. If realpath fails, the raw
// name is kept. A bare name without a slash yields "./", which is relative to the current
// directory.
NativePath findModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&findModuleFolder), &info) == 0 || !info.dli_fname) return {};
  // Resolved now, while the current directory is still the one a relative load name was meant for.
  char* real = realpath(info.dli_fname, nullptr);
  std::string path = real ? real : info.dli_fname;
  std::free(real);
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

NativePath nativeName(const char* name) { return name; }

// Loops over partial writes and retries on EINTR. For example, 10 bytes with a first write of 6
// drops those 6 and writes the remaining 4. Any other error, or a zero-byte write, abandons the
// rest.
void appendToFile(const NativePath& path, std::string_view bytes) {
  Fd file(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!file.valid()) return;
  while (!bytes.empty()) {
    ssize_t n = write(file.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads until end of file, retrying on EINTR. A read error ends the loop with the bytes read so
// far.
std::optional<std::string> readFile(const NativePath& path) {
  Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

[[noreturn]] void dieNow() { std::abort(); }

[[noreturn]] void endNow(std::int32_t code) { std::_Exit(code); }

#endif

// Learnt once when the library is loaded, and freed only after the unload record, which needs it
// after the library's static objects may already be gone.
const NativePath* moduleFolder = nullptr;

// The first call computes the folder. An empty result is kept as well, so a failed lookup is never
// repeated.
const NativePath& folder() {
  if (!moduleFolder) moduleFolder = new NativePath(findModuleFolder());
  return *moduleFolder;
}

// folder() runs before the record so that the path is fixed at load time.
void onLoad() {
  folder();
  record("attach");
}

// The record must come first, since it needs the folder. Any record after this would look the
// folder up again.
void onUnload() {
  record("detach");
  delete moduleFolder;  // an unloaded library must not leave its memory behind
  moduleFolder = nullptr;
}

}  // namespace

// An empty folder means the lookup failed, so the line goes to standard error with a prefix
// instead.
void record(std::string_view line) {
  std::string text(line);
  text += '\n';
  if (folder().empty()) {
    std::fputs(("testjvm: " + text).c_str(), stderr);
    return;
  }
  appendToFile(folder() + nativeName(kReportFileName), text);
}

// With an empty folder, the bare name is checked relative to the current directory.
bool existsBesideLibrary(const char* name) {
  const NativePath path = folder() + nativeName(name);
#if defined(_WIN32)
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  return access(path.c_str(), F_OK) == 0;
#endif
}

void recordAndDie(std::string_view line) {
  record(line);
  dieNow();
}

void endAbnormally() { dieNow(); }

void endProcessNow(std::int32_t code) { endNow(code); }

// Gives nullopt both when the folder is unknown and when the file cannot be opened.
std::optional<std::string> readConfigFile() {
  if (folder().empty()) return std::nullopt;
  return readFile(folder() + nativeName(kConfigFileName));
}

#if defined(_WIN32)

// A result that fills the whole buffer may be truncated, so it counts as a failure.
std::optional<std::string> narrowModuleFileName() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&narrowModuleFileName), &self)) {
    return std::nullopt;
  }
  std::string name(32768, '\0');
  const DWORD length = GetModuleFileNameA(self, name.data(), static_cast<DWORD>(name.size()));
  if (length == 0 || length >= name.size()) return std::nullopt;
  name.resize(length);
  return name;
}

namespace {

// The first call only measures, and the second converts into a buffer of that size. Empty input
// gives an empty string.
std::wstring fromUtf8(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

// OPEN_EXISTING never creates the file. The open fails when the file is missing or when a current
// holder refuses write sharing.
bool openableForWriting(const std::string& path) {
  Handle file(CreateFileW(fromUtf8(path).c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid();
}

bool fileExists(const std::string& path) {
  return GetFileAttributesW(fromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void markInTrace(const char* text) { OutputDebugStringA(text); }

std::uint64_t currentThreadId() { return GetCurrentThreadId(); }

void sleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

#else

std::optional<std::string> narrowModuleFileName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&narrowModuleFileName), &info) == 0 || !info.dli_fname) {
    return std::nullopt;
  }
  return std::string(info.dli_fname);
}

// The lock is released when the descriptor closes in Fd's destructor.
bool openableForWriting(const std::string& path) {
  Fd file(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return file.valid() && flock(file.get(), LOCK_EX | LOCK_NB) == 0;  // given back at the close
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void markInTrace(const char*) {}

// The value is opaque and is only compared with the creator's value.
std::uint64_t currentThreadId() { return static_cast<std::uint64_t>(pthread_self()); }

// For example, 2500 ms becomes 2 s and 500000000 ns. nanosleep writes the time left back into
// left, so an interrupted sleep resumes only for the remainder.
void sleepMilliseconds(std::uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

#endif

}  // namespace lumora::testjvm

#if defined(_WIN32)

// Thread attach and detach events are ignored, and returning TRUE means loading never fails here.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) lumora::testjvm::onLoad();
  if (reason == DLL_PROCESS_DETACH) lumora::testjvm::onUnload();
  return TRUE;
}

#else

// These run when the library is loaded or unloaded, including at process start and end.
__attribute__((constructor)) static void lumoraTestLibraryLoaded() { lumora::testjvm::onLoad(); }
__attribute__((destructor)) static void lumoraTestLibraryUnloaded() { lumora::testjvm::onUnload(); }

#endif
