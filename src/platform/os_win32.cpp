// The operating-system seam on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <ctime>

#include "platform/fault_injection.h"
#include "platform/format_text.h"
#include "platform/os.h"
#include "platform/path.h"
#include "platform/win32_util.h"

namespace lumora::os {

// The separator placed between path elements on Windows; kClassPathSeparator is the one that joins
// class path entries.
const char16_t kPathSeparator = u'\\';
const char kClassPathSeparator = ';';
// Paths of the two JVM libraries, relative to a Java home, one for each VM flavour.
const std::u16string_view kClientJvmLibrary = u"bin\\client\\jvm.dll";
const std::u16string_view kServerJvmLibrary = u"bin\\server\\jvm.dll";

namespace {
// The array has static storage, so kSplashLibraries can view it as a span that stays valid for the
// whole program.
constexpr std::u16string_view kSplashLibraryPaths[] = {u"bin\\splashscreen.dll"};
}  // namespace
const std::span<const std::u16string_view> kSplashLibraries(kSplashLibraryPaths);

using win32::wide;

// ---------------------------------------------------------------------------------------------
// Process

std::optional<std::u16string> executablePath() {
  LUMORA_FAULT_POINT("executablePath", std::nullopt);
  wchar_t buffer[kMaxPath] = {};
  // With a null module name this is the running program's own file, and the count leaves out the
  // terminator; a count of 0 means the call failed.
  const DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, kMaxPath);
  if (length == 0 || length >= kMaxPath) return std::nullopt;  // kMaxPath: truncated
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), length);
}

bool setCurrentDirectory(const std::u16string& folder) {
  LUMORA_FAULT_POINT("setCurrentDirectory", false);
  return SetCurrentDirectoryW(wide(folder)) != FALSE;
}

// The HRESULT is discarded, so a thread that COM already initialized (S_FALSE) looks no different
// to the caller.
void initializeCom() {
  LUMORA_FAULT_POINT("initializeCom");
  (void)CoInitialize(nullptr);
}

std::optional<std::int64_t> secondsSinceEpoch() {
  LUMORA_FAULT_POINT("secondsSinceEpoch", std::nullopt);
  const __time64_t now = _time64(nullptr);
  // _time64 gives -1 when the current time cannot be had.
  if (now == -1) return std::nullopt;
  return static_cast<std::int64_t>(now);
}

std::optional<LocalTime> toLocalTime(std::int64_t seconds) {
  LUMORA_FAULT_POINT("toLocalTime", std::nullopt);
  const __time64_t moment = seconds;
  std::tm parts{};
  // _localtime64_s returns nonzero for a moment it cannot convert, such as one that is out of its
  // range.
  if (_localtime64_s(&parts, &moment) != 0) return std::nullopt;
  // tm counts years from 1900 and months from 0, so both are shifted to calendar numbering;
  // tm_wday is passed on with Sunday as 0.
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

// The DWORD id is widened to fit the 64-bit signature that every platform shares.
std::uint64_t currentThreadId() { return GetCurrentThreadId(); }

std::optional<std::u16string> newGuidText() {
  LUMORA_FAULT_POINT("newGuidText", std::nullopt);
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) return std::nullopt;
  win32::CoTaskText text;
  // StringFromCLSID allocates the braced text and hands it to the holder through out(); the copy
  // on the next line is taken before the holder leaves scope.
  if (FAILED(StringFromCLSID(guid, text.out()))) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(text.get()));
}

// ---------------------------------------------------------------------------------------------
// Texts handed to the JVM: the system's ANSI code page, which the JVM decodes its options with.

std::optional<std::string> toNarrow(std::u16string_view text) {
  LUMORA_FAULT_POINT("toNarrow", std::nullopt);
  // CP_ACP is the system ANSI code page. When win32::toCodePage gives nothing, so does this, and
  // toNarrowPath relies on that to try another spelling of the path.
  return win32::toCodePage(CP_ACP, text);
}

std::optional<std::string> toNarrowPath(const std::u16string& path) {
  LUMORA_FAULT_POINT("toNarrowPath", std::nullopt);
  if (std::optional<std::string> narrow = toNarrow(path)) return narrow;
  // A path with characters that the ANSI code page lacks may still be reachable through its short
  // form, which names the same file. That form is tried second, and without one the path cannot be
  // handed over.
  const std::optional<std::u16string> shortPath = win32::shortPathOf(path);
  if (!shortPath) return std::nullopt;
  return toNarrow(*shortPath);
}

// The reverse of toNarrow, with the same code page; its signature has no failure case.
std::u16string fromNarrow(std::string_view text) { return win32::fromCodePage(CP_ACP, text); }

// ---------------------------------------------------------------------------------------------
// User interface

// The texts, terminated as MessageBoxW wants them.
struct ReadyMessageBox::Parts {
  std::u16string text;
  std::u16string caption;
  // MB_OK together with the icon flag chosen in the constructor.
  UINT style;
};

// The views are copied into owned strings because they need not outlive the box. Every icon other
// than kError gets the information icon.
ReadyMessageBox::ReadyMessageBox(std::u16string_view text, std::u16string_view caption,
                                 BoxIcon icon)
    : parts_(std::make_unique<Parts>(
          Parts{std::u16string(text), std::u16string(caption),
                MB_OK | (icon == BoxIcon::kError ? MB_ICONERROR : MB_ICONINFORMATION)})) {}

// Defined here, where Parts is complete, so that the unique_ptr can delete it.
ReadyMessageBox::~ReadyMessageBox() = default;

void ReadyMessageBox::show() const {
  LUMORA_FAULT_POINT("showMessageBox");
  // The box has no owner window and blocks until it is closed; with MB_OK alone the pressed button
  // carries no information.
  MessageBoxW(nullptr, wide(parts_->text), wide(parts_->caption), parts_->style);
}

void showMessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon) {
  ReadyMessageBox(text, caption, icon).show();
}

// ---------------------------------------------------------------------------------------------
// Files

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  // Self-assignment is skipped, because close() would otherwise shut the very handle that is
  // copied in next. The old handle is closed before the new one is taken over, and -1 leaves the
  // moved-from file empty so its destructor closes nothing.
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { close(); }

bool File::isOpen() const { return handle_ != -1; }

void File::close() {
  // -1 marks an empty File. It equals INVALID_HANDLE_VALUE, which the factories never store.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

namespace {

// Only files on disk are accepted. A device or pipe name opens with CreateFileW but is closed
// again, so callers see INVALID_HANDLE_VALUE as their single failure value.
HANDLE openRegular(const std::u16string& path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE handle = CreateFileW(wide(path), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  if (GetFileType(handle) != FILE_TYPE_DISK) {  // a device or a pipe
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool writeAll(HANDLE handle, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile takes a DWORD count, so large buffers go in pieces of at most 0x40000000 bytes; a
    // buffer of three times that takes three calls.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    // A call that succeeds but writes 0 bytes would loop forever, so it counts as a failure.
    // Partial writes advance by what was written.
    if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

}  // namespace

std::optional<File> File::openForReading(const std::u16string& path, Sharing sharing) {
  LUMORA_FAULT_POINT("File::openForReading", std::nullopt);
  // What the runtime's streams share (_SH_DENYNO), or read access alone (_SH_DENYWR).
  const DWORD share =
      sharing == Sharing::kReadersOnly ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  // OPEN_EXISTING makes a missing file fail instead of being created.
  HANDLE handle = openRegular(path, GENERIC_READ, share, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return File(reinterpret_cast<std::intptr_t>(handle));
}

// CREATE_ALWAYS makes the file, or empties one that already exists.
std::optional<File> File::createExclusive(const std::u16string& path) {
  LUMORA_FAULT_POINT("File::createExclusive", std::nullopt);
  // Sharing read access only: while this handle is open, nobody else can open the file for
  // writing, and an open that meets another writer fails before the file is emptied.
  HANDLE handle = openRegular(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return File(reinterpret_cast<std::intptr_t>(handle));
}

std::optional<std::size_t> File::read(void* buffer, std::size_t size) {
  LUMORA_FAULT_POINT("File::read", std::nullopt);
  // There is one ReadFile per call, capped like writeAll, so a count below size is a short read
  // that the caller must loop over; 0 comes back at end of file.
  const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD count = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &count, nullptr)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(count);
}

bool File::write(const void* data, std::size_t size) {
  LUMORA_FAULT_POINT("File::write", false);
  return writeAll(reinterpret_cast<HANDLE>(handle_), data, size);
}

bool replaceFileAtomically(const std::u16string& path, std::string_view content) {
  LUMORA_FAULT_POINT("replaceFileAtomically", false);
  std::u16string folder = path;
  // The temporary file goes in the target's own folder, so the final move stays on one volume. A
  // bare file name has no folder part and uses '.' instead.
  if (!pathRemoveFileSpec(folder)) return false;
  if (folder.empty()) folder.assign(1, u'.');
  wchar_t temporary[MAX_PATH] = {};
  // With 0 as the unique number, GetTempFileNameW creates the empty file itself, which is why the
  // open below uses TRUNCATE_EXISTING.
  if (GetTempFileNameW(wide(folder), L"ljp", 0, temporary) == 0) return false;

  // Share mode 0 keeps every other opener out while the content is written.
  HANDLE handle = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // The flush happens before the rename, so the move does not publish data that is still only in
  // the cache.
  bool done = handle != INVALID_HANDLE_VALUE && writeAll(handle, content.data(), content.size()) &&
              FlushFileBuffers(handle);
  // A failed close also counts as failure, since buffered data may not have reached the file.
  if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle)) done = false;
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk.
  done = done && MoveFileExW(temporary, wide(path),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  // The move is the last step, so on any failure the target is left as it was and only the
  // temporary file is removed.
  if (!done) DeleteFileW(temporary);
  return done;
}

std::vector<std::u16string> findEntries(const std::u16string& pattern) {
  LUMORA_FAULT_POINT("findEntries", {});
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  // FindFirstFileW already fills data with the first match, hence the do-while loop. Names come
  // back in the order the file system gives them, and '.' and '..' are not filtered out.
  win32::FindHandle search(FindFirstFileW(wide(pattern), &data));
  if (!search.valid()) return names;
  do {
    names.emplace_back(reinterpret_cast<const char16_t*>(data.cFileName));
  } while (!fault::failsNow("findEntries.next") && FindNextFileW(search.get(), &data));
  return names;
}

std::optional<FileIdentity> fileIdentity(const std::u16string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well, so folders get an identity too.
  LUMORA_FAULT_POINT("fileIdentity", std::nullopt);
  // No access asked for: the identity needs none, and a file held open by others still answers.
  HANDLE handle = CreateFileW(wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != FALSE;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  // Builds one 64-bit value from two DWORD halves: high 1 and low 2 give 0x100000002.
  const auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  const FILETIME& written = information.ftLastWriteTime;
  // The last-write time stays in FILETIME's 100-nanosecond units, unconverted.
  const std::uint64_t changed = join(written.dwHighDateTime, written.dwLowDateTime);
  // The volume serial and file index together name the file itself, whatever path reached it.
  return FileIdentity{information.dwVolumeSerialNumber,
                      join(information.nFileIndexHigh, information.nFileIndexLow),
                      join(information.nFileSizeHigh, information.nFileSizeLow),
                      static_cast<std::int64_t>(changed)};
}

// ---------------------------------------------------------------------------------------------
// Known folders

namespace {

std::optional<std::u16string> shellFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  // SHGetFolderPathW needs a buffer of MAX_PATH units, and flag 0 asks for the folder's current
  // path.
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, buffer))) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

}  // namespace

std::optional<std::u16string> userDataFolder() {
  LUMORA_FAULT_POINT("userDataFolder", std::nullopt);
  // CSIDL_APPDATA is the per-user application data folder.
  return shellFolder(CSIDL_APPDATA);
}

std::optional<std::u16string> machineDataFolder() {
  LUMORA_FAULT_POINT("machineDataFolder", std::nullopt);
  // CSIDL_COMMON_APPDATA is the application data folder that all users share.
  return shellFolder(CSIDL_COMMON_APPDATA);
}

// ---------------------------------------------------------------------------------------------
// Libraries

Library::Library(Library&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    // The old module is freed before the new one is taken over, as File's move assignment does.
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Library::~Library() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

std::optional<Library> Library::loadJvm(const std::u16string& path, std::u16string* whyNot) {
  LUMORA_FAULT_POINT("Library::loadJvm", std::nullopt);
  DWORD error = ERROR_SUCCESS;
  // The loader fills error, which is only read when no module came back.
  HMODULE module = win32::loadWithRuntimeFolder(path, error);
  if (module == nullptr) {
    // The reason text is built only when the caller asked for it.
    if (whyNot != nullptr) *whyNot = win32::libraryLoadFailure(path, error);
    return std::nullopt;
  }
  return Library(module);
}

std::optional<Library> Library::loadFromRuntime(const std::u16string& path) {
  LUMORA_FAULT_POINT("Library::loadFromRuntime", std::nullopt);
  DWORD error = ERROR_SUCCESS;
  HMODULE module = win32::loadWithOwnFolder(path, error);
  if (module == nullptr) return std::nullopt;
  return Library(module);
}

void* Library::symbol(const char* name) const {
  LUMORA_FAULT_POINT("Library::symbol", nullptr);
  // Gives nullptr when the name is not exported; the caller casts the address to the function
  // type.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

// Once the handle is forgotten, neither the destructor nor a move assignment frees it, so the
// library stays loaded for the rest of the process.
void Library::keepLoaded() { handle_ = nullptr; }

// ---------------------------------------------------------------------------------------------
// The JVM's print hook

int printJvmText(std::FILE*, const char* format, std::va_list arguments) {
  // This has the vfprintf shape of the JVM's print hook. The FILE* is ignored, and the text goes
  // to the process's standard error.
  LUMORA_FAULT_POINT("printJvmText", -1);
  const std::optional<std::string> text = formatText(format, arguments);
  if (!text) return -1;
  HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  const int length = static_cast<int>(text->size());
  // Without a standard error handle the text is dropped, yet its length is still returned, so the
  // JVM counts it as printed.
  if (standardError == nullptr || standardError == INVALID_HANDLE_VALUE) return length;
  DWORD written = 0;
  // The bytes are written in one call, without conversion, and the count written is not checked.
  WriteFile(standardError, text->data(), static_cast<DWORD>(text->size()), &written, nullptr);
  return length;
}

}  // namespace lumora::os
