// The operating-system seam: every call the launcher makes into the operating system goes through
// the functions and types declared here. os_win32.cpp implements them with the Win32 API, and
// os_posix.cpp with POSIX; CMake picks one. Nothing above src/platform includes a system header.
//
// Texts are UTF-16 (`std::u16string`), exactly as the Windows API holds them; the POSIX backend
// converts to and from UTF-8 at the system boundary. Path limits are those of Windows on every
// target: a path holds at most kMaxPath - 1 code units.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::os {

// MAX_PATH: a path buffer's size in code units, the terminator included.
inline constexpr std::size_t kMaxPath = 260;

// The separator between path elements: a backslash on Windows, a slash on POSIX.
extern const char16_t kPathSeparator;

// The separator between class path entries that the JVM expects: ';' on Windows, ':' on POSIX.
extern const char kClassPathSeparator;

// Where a JRE keeps its JVM library, relative to the JRE folder: bin\client\jvm.dll and
// bin\server\jvm.dll on Windows; lib/client/libjvm.so and lib/server/libjvm.so on POSIX (the
// layout of Java 9 and later).
extern const std::u16string_view kClientJvmLibrary;
extern const std::u16string_view kServerJvmLibrary;

// Where a JRE keeps its splash-screen library, relative to the JRE folder, in the order looked
// for: bin\splashscreen.dll on Windows; lib/libsplashscreen.so, then lib/<arch>/libsplashscreen.so
// (the layout of Java 8) on POSIX.
extern const std::span<const std::u16string_view> kSplashLibraries;

// ---------------------------------------------------------------------------------------------
// Process

// The running executable's full file name, or nothing when it cannot be had or does not fit in
// kMaxPath - 1 code units.
std::optional<std::u16string> executablePath();

// Makes `folder` the process's current directory.
bool setCurrentDirectory(const std::u16string& folder);

// Initialises COM on the calling thread (a single-threaded apartment) where there is COM; its
// outcome is not reported because the launcher runs on whatever it gives.
void initializeCom();

// Seconds since 1970-01-01 00:00 UTC, or nothing when the clock cannot be read.
std::optional<std::int64_t> secondsSinceEpoch();

struct LocalTime {
  int year;     // e.g. 2026
  int month;    // 1-12
  int day;      // 1-31
  int hour;     // 0-23
  int minute;   // 0-59
  int second;   // 0-60
  int weekday;  // 0 = Sunday
};

// The local time of a moment given in seconds since the epoch, or nothing when it cannot be
// converted.
std::optional<LocalTime> toLocalTime(std::int64_t secondsSinceEpoch);

// The calling thread's number in the system, never 0. Unlike std::this_thread::get_id, it asks
// the system only: a thread that the C++ runtime has never seen (a JVM thread on Windows) gets it
// without an allocation.
std::uint64_t currentThreadId();

// A new random GUID in the registry form: 38 characters, braces, upper-case hexadecimal digits,
// e.g. {0F8FAD5B-D9CB-469F-A165-70867728950E}. Nothing when no GUID can be made.
std::optional<std::u16string> newGuidText();

// ---------------------------------------------------------------------------------------------
// Texts handed to the JVM

// The narrow form of a wide text, as JVM option strings need it: on Windows the text in the
// system's ANSI code page, exactly: a character that has no form of its own there (one that
// would become a best-fit look-alike or the default character) fails the conversion, as does a
// text whose bytes do not convert back to it; on POSIX the text becomes UTF-8, and a lone
// surrogate fails it.
std::optional<std::string> toNarrow(std::u16string_view text);

// The narrow form of a path, as the JVM needs it to name a file: its toNarrow form; else, on
// Windows, the toNarrow form of its short (8.3) form, when the path exists and has a short form
// that the code page can spell; else nothing. On POSIX the same as toNarrow.
std::optional<std::string> toNarrowPath(const std::u16string& path);

// The wide form of a narrow text: the inverse of toNarrow (on Windows bytes read in the ANSI
// code page; a malformed UTF-8 sequence on POSIX becomes U+FFFD).
std::u16string fromNarrow(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Background processes

// The runtime's program that runs a JVM with no console, relative to the JRE folder:
// bin\javaw.exe on Windows (a GUI program: it never opens a console window), bin/java on POSIX.
extern const std::u16string_view kBackgroundJava;

// Starts `program` with `arguments` as a process that outlives this one and is never waited for:
// at low priority (Windows: below normal; POSIX: nice 10), with no window and no console
// (Windows: a detached process), in a session of its own (POSIX), its standard streams on the
// null device, none of this process's handles, and this process's environment without the
// variables named in `dropped`. False when it could not be started.
bool startBackgroundProcess(const std::u16string& program,
                            const std::vector<std::u16string>& arguments,
                            const std::vector<std::string_view>& dropped);

// ---------------------------------------------------------------------------------------------
// User interface

enum class BoxIcon { kInformation, kError };

// Shows a modal message box with an OK button and no owner window, and returns when it is
// closed. On POSIX the text goes to standard error (and to a zenity dialog when a display is
// there and zenity is installed).
void showMessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon);

// A message box made ready beforehand, for code that may allocate nothing when it shows it (the
// JVM's abort hook, which may run while a failed thread holds the allocator's lock): its texts in
// the system's form, and on POSIX the zenity program and its arguments, are made here; show()
// only makes system calls.
class ReadyMessageBox {
 public:
  ReadyMessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon);
  ~ReadyMessageBox();
  ReadyMessageBox(const ReadyMessageBox&) = delete;
  ReadyMessageBox& operator=(const ReadyMessageBox&) = delete;

  // As showMessageBox.
  void show() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The outcome of the folder-browse prompt.
struct FolderChoice {
  bool itemChosen = false;             // false: the user cancelled
  std::optional<std::u16string> path;  // the chosen item's file-system path (at most
                                       // kMaxPath - 1 code units), if it has one
};

// Asks the user for a folder, with `title` above the choice. Modal. Windows: the shell's
// folder-browse dialog. POSIX: zenity when a display is there and zenity is on PATH; else, when
// standard input is a terminal, a prompt on standard error answered by one line of standard
// input (relative answers resolved against the current directory); else cancelled.
FolderChoice browseForFolder(std::u16string_view title);

// Which call declared the process DPI aware (see declarePerMonitorDpiAwareness).
enum class DpiAwarenessCall {
  kNone,                 // POSIX, or no function to call was found
  kPerMonitorV2Context,  // user32's SetProcessDpiAwarenessContext, per-monitor v2 (Windows 10 1703)
  kPerMonitorShcore,     // shcore's SetProcessDpiAwareness, per-monitor (Windows 8.1)
  kSystemAware,          // user32's SetProcessDPIAware, system aware (Windows Vista)
};

// Declares the process per-monitor DPI aware, as a toolkit that scales its windows to each
// monitor wants it, so that Windows does not stretch them. It must come before the process's
// first window. Windows: the first of these functions that the system has, looked up at run time:
// SetProcessDpiAwarenessContext with the per-monitor v2 context (when it refuses v2 as an invalid
// parameter, the next one), SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE) from shcore.dll
// (loaded from the system folder only), SetProcessDPIAware. A refusal (the awareness is already
// set, by a manifest, the system or an earlier call) is not an error; nothing is reported.
// Returns the call made last. POSIX: does nothing (toolkits read the desktop's scale themselves).
DpiAwarenessCall declarePerMonitorDpiAwareness();

// ---------------------------------------------------------------------------------------------
// Files

// An open file; closes it when destroyed. Reads and writes go straight to the operating system
// (no buffering here), so a successful write has reached it when the call returns.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Who else may use a file while it is open for reading.
  enum class Sharing {
    // Other readers and writers, as the runtime's own file streams share it.
    kReadersAndWriters,
    // Other readers only: nobody may write the file while it is read, and a file that another
    // process holds for writing cannot be opened (on POSIX: the open takes a shared advisory
    // lock, which fails while another holds the exclusive one).
    kReadersOnly,
  };

  // Opens an existing regular file for reading, shared as `sharing` says. Folders, devices and
  // pipes are refused.
  static std::optional<File> openForReading(const std::u16string& path, Sharing sharing);

  // Creates the file, or empties an existing one, for writing; while it is open others may read
  // it but not write it. Fails without touching the file when another process holds it for
  // writing (on POSIX: holds the advisory lock that this open takes).
  static std::optional<File> createExclusive(const std::u16string& path);

  // Reads up to `size` bytes: the count read, 0 at the end of the file, nothing on an error.
  std::optional<std::size_t> read(void* buffer, std::size_t size);

  // Writes all `size` bytes; false when the system reports an error.
  bool write(const void* data, std::size_t size);

  bool isOpen() const;
  void close();

 private:
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// Replaces the file at `path` with `content` so that a reader sees either the old file or the
// new one, never a part: the bytes go to a new file in the same folder, reach the disk, and only
// then take the old file's place. On failure the old file is left as it was.
bool replaceFileAtomically(const std::u16string& path, std::string_view content);

// The names of the entries of `folder` that match "*" + `suffix` (e.g. ".jar") without regard to
// case. Windows gives them in the order of its directory search; POSIX sorts them by name without
// regard to case (ASCII letters folded, then by code point), so that the order is the same on
// every machine. Empty when the folder is missing, unreadable or holds no such entry. `pattern`
// is the folder joined with "*" + suffix, the text the search is made with.
std::vector<std::u16string> findEntries(const std::u16string& pattern);

// Which file a path names, as it is now: two paths name the same file (through links, relative
// forms or other spellings) exactly when their identities are equal. POSIX: device and inode;
// Windows: volume serial number and file index; on both with the file's size and time of its last
// change, so that a file made later under a number the system has since reused differs.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t changed = 0;  // in the system's own unit
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`, or nothing when it cannot be reached.
std::optional<FileIdentity> fileIdentity(const std::u16string& path);

// ---------------------------------------------------------------------------------------------
// Known folders

// The current user's application-data folder (Windows: CSIDL_APPDATA; POSIX: $XDG_CONFIG_HOME,
// else $HOME/.config), not created when missing.
std::optional<std::u16string> userDataFolder();

// The machine-wide application-data folder (Windows: CSIDL_COMMON_APPDATA; POSIX: the first
// folder of $XDG_CONFIG_DIRS, else /etc/xdg).
std::optional<std::u16string> machineDataFolder();

// ---------------------------------------------------------------------------------------------
// Libraries

// A loaded dynamic library; unloads it when destroyed unless told to stay loaded.
class Library {
 public:
  Library() = default;
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // Loads a Java runtime's JVM library by its path as given (relative paths resolve against the
  // current directory). On Windows the runtime's own binary folder, the parent of the library's
  // folder, is searched for the library's dependencies, and the current directory is not.
  // When a file is there but cannot be loaded, `whyNot` (if given) receives the reason as one line
  // without a line end: a missing dependency, or the system's own message (another architecture
  // read from the file's header is the caller's to tell: jre/library_format.h). It is left empty
  // when no file is there.
  static std::optional<Library> loadJvm(const std::u16string& path,
                                        std::u16string* whyNot = nullptr);

  // Loads another library of a Java runtime whose JVM library is already loaded (the
  // splash-screen library needs the JVM's) by its path. On Windows the library's own folder is
  // searched for its dependencies, and the current directory is not. Nothing when it cannot be
  // loaded.
  static std::optional<Library> loadFromRuntime(const std::u16string& path);

  // The address of an exported symbol, or null.
  void* symbol(const char* name) const;

  // Gives up ownership: the library stays loaded until the process ends.
  void keepLoaded();

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// Prints what the JVM hands its print hook where it would have gone without the hook, and
// returns the count of characters printed (negative on a failure). POSIX: the JVM's stream is
// this program's C library's own, and is printed to. Windows: the stream belongs to the JVM's
// own C runtime and is never touched; the text is formatted here and written to this process's
// standard error, and dropped when there is none (a GUI process may have none).
int printJvmText(std::FILE* stream, const char* format, std::va_list arguments);

// ---------------------------------------------------------------------------------------------
// The public JRE's record

// What reading the public JRE's home folder gave.
struct PublicJreValue {
  bool read = false;          // the value was read into the buffer
  bool isText = false;        // it is a plain text value (REG_SZ)
  std::size_t byteCount = 0;  // the size of what was read, in bytes
};

// The record that names the public JRE 1.7: on Windows the registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\JavaSoft\Java Runtime Environment\1.7 (opened with KEY_READ in the
// process's own view); on POSIX the JAVA_HOME variable when it is set and not empty, else the
// Java home of the `java` command found on PATH (its real path, links resolved, must lie in a
// `bin` folder; the home is the folder above). Closes the key when destroyed.
class PublicJreKey {
 public:
  PublicJreKey(PublicJreKey&& other) noexcept;
  PublicJreKey& operator=(PublicJreKey&& other) noexcept;
  PublicJreKey(const PublicJreKey&) = delete;
  PublicJreKey& operator=(const PublicJreKey&) = delete;
  ~PublicJreKey();

  // Nothing when there is no such record (or it cannot be read).
  static std::optional<PublicJreKey> open();

  // Reads the value "JavaHome" into `buffer`, whose size is `bufferBytes` bytes; fails when the
  // value is larger. The text is not terminated here: the stored bytes are copied as they are
  // (on POSIX, the folder and its terminator), and whether a terminator follows them is not
  // said. What a failed read leaves in the buffer is not said either.
  PublicJreValue readJavaHome(char16_t* buffer, std::size_t bufferBytes) const;

 private:
  PublicJreKey() = default;
  std::intptr_t handle_ = 0;  // Windows: the open registry key
  std::u16string home_;       // POSIX: the folder found
};

// ---------------------------------------------------------------------------------------------
// The per-user cache

// The launcher's folder in the user's cache, which may not exist yet: Windows: the local
// application-data folder (CSIDL_LOCAL_APPDATA) and "Lumora"; POSIX: $XDG_CACHE_HOME/lumora when
// that variable is an absolute path, else $HOME/.cache/lumora. Nothing when it cannot be had.
std::optional<std::u16string> userCacheFolder();

// Makes the folder at `path` and the folders above it that are missing; true when it is there.
bool makeFolders(const std::u16string& path);

// Whether a new file can be made in `folder`: one is made there and removed again.
bool canCreateFileIn(const std::u16string& folder);

// Whether `path` names a regular file (not a folder, device or pipe).
bool isRegularFile(const std::u16string& path);

// The time a file was last written, in seconds since 1970-01-01 00:00 UTC; nothing when the file
// cannot be reached.
std::optional<std::int64_t> fileWriteTime(const std::u16string& path);

// Gives the file `from` the name `to` in one step, replacing a file of that name: a reader of
// `to` sees the old file or the new one, never a part. Both lie in the same folder.
bool moveFileReplacing(const std::u16string& from, const std::u16string& to);

// Removes a file; false when it is not there or cannot be removed.
bool removeFile(const std::u16string& path);

// Writes what the system still holds of the file at `path` to the disk (fsync, FlushFileBuffers),
// so that a rename after it never leaves a name for a file whose contents a power loss takes.
bool flushFileToDisk(const std::u16string& path);

// The bytes that the user may still write on the file system that holds `folder` (statvfs's
// f_bavail, GetDiskFreeSpaceExW's caller's share); nothing when it cannot be asked.
std::optional<std::uint64_t> freeSpaceFor(const std::u16string& folder);

// The value of the environment variable `name`, nothing when it is not set. Windows: the
// characters outside ASCII read as '?' (what is looked for in it is ASCII).
std::optional<std::string> environmentText(const char* name);

// The running process's number.
std::uint32_t currentProcessId();

}  // namespace lumora::os
