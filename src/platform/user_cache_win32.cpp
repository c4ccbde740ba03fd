// The per-user cache on Windows.
#include <shlobj.h>

#include <string>

#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/path.h"
#include "platform/win32_util.h"

namespace lumora::os {
namespace {

using win32::wide;

// CreateDirectoryW fails on an existing folder, so an existing path whose attributes say folder
// still counts; a file of that name fails.
bool makeFolder(const std::u16string& folder) {
  if (CreateDirectoryW(wide(folder), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(wide(folder));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributesOf(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data)) return std::nullopt;
  return data;
}

}  // namespace

std::optional<std::u16string> userCacheFolder() {
  LUMORA_FAULT_POINT("userCacheFolder", std::nullopt);
  // SHGetFolderPathW writes into a buffer of MAX_PATH wide characters.
  wchar_t buffer[MAX_PATH] = {};
  // The local application-data folder is made by the system when missing.
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buffer))) {
    return std::nullopt;
  }
  std::u16string folder(reinterpret_cast<const char16_t*>(buffer));
  // Gives nothing when pathAppend refuses to add the name, so no partial path is returned.
  if (!pathAppend(folder, u"Lumora")) return std::nullopt;
  return folder;
}

bool makeFolders(const std::u16string& path) {
  LUMORA_FAULT_POINT("makeFolders", false);
  // Each folder on the way down, from the first separator after the root's.
  for (std::size_t separator = path.find(u'\\', 3); separator != std::u16string::npos;
       separator = path.find(u'\\', separator + 1)) {
    makeFolder(path.substr(0, separator));
  }
  return makeFolder(path);
}

bool canCreateFileIn(const std::u16string& folder) {
  LUMORA_FAULT_POINT("canCreateFileIn", false);
  std::u16string probe = folder;
  std::u16string name = u".probe-";
  // The pid's decimal digits are ASCII, so widening each char keeps the same text.
  for (const char c : std::to_string(GetCurrentProcessId())) name += static_cast<char16_t>(c);
  if (!pathAppend(probe, name)) return false;
  // CREATE_NEW fails on an existing file of that name, and share mode 0 keeps the file from
  // everyone else; delete-on-close removes it when the handle closes, so nothing is left behind.
  HANDLE handle = CreateFileW(wide(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

bool isRegularFile(const std::u16string& path) {
  LUMORA_FAULT_POINT("isRegularFile", false);
  std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = attributesOf(path);
  // Anything that is neither a folder nor a device counts as a regular file.
  return data && (data->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::optional<std::int64_t> fileWriteTime(const std::u16string& path) {
  LUMORA_FAULT_POINT("fileWriteTime", std::nullopt);
  std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = attributesOf(path);
  if (!data) return std::nullopt;
  const FILETIME& written = data->ftLastWriteTime;
  // The two 32-bit halves form one 64-bit count of 100 ns ticks.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  // FILETIME counts 100 ns from 1601-01-01; 11644473600 s lie between that and 1970.
  return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

bool moveFileReplacing(const std::u16string& from, const std::u16string& to) {
  LUMORA_FAULT_POINT("moveFileReplacing", false);
  // A read-only file is not replaced; what is kept here is only ever read, so it may lose that.
  const DWORD attributes = GetFileAttributesW(wide(to));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(wide(to), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  // With MOVEFILE_REPLACE_EXISTING an existing target is replaced; only the move's own result is
  // returned, whatever became of the attribute change.
  return MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool removeFile(const std::u16string& path) {
  LUMORA_FAULT_POINT("removeFile", false);
  // DeleteFileW fails on a read-only file, so the flag is cleared first when the attributes can be
  // read.
  const DWORD attributes = GetFileAttributesW(wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(wide(path), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  return DeleteFileW(wide(path)) != FALSE;
}

bool flushFileToDisk(const std::u16string& path) {
  LUMORA_FAULT_POINT("flushFileToDisk", false);
  // FlushFileBuffers needs a handle that may write; the JVM may leave its archive read-only,
  // and what is kept here is only ever read, so it may lose that.
  const DWORD attributes = GetFileAttributesW(wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(wide(path), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  // FILE_SHARE_READ lets others keep reading while the handle is open, and OPEN_EXISTING never
  // creates the file.
  HANDLE handle = CreateFileW(wide(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(handle) != FALSE;
  // The handle is closed whether or not the flush worked.
  CloseHandle(handle);
  return flushed;
}

std::optional<std::uint64_t> freeSpaceFor(const std::u16string& folder) {
  LUMORA_FAULT_POINT("freeSpaceFor", std::nullopt);
  ULARGE_INTEGER available{};
  // The first count is the bytes free to this caller, which can be fewer than the disk's free
  // bytes when quotas apply.
  if (!GetDiskFreeSpaceExW(wide(folder), &available, nullptr, nullptr)) return std::nullopt;
  return static_cast<std::uint64_t>(available.QuadPart);
}

std::optional<std::string> environmentText(const char* name) {
  std::wstring wideName;
  // Each char of the name is widened as it stands, which spells the name correctly only for ASCII
  // names.
  for (const char* c = name; *c != '\0'; ++c) wideName += static_cast<wchar_t>(*c);
  // A call with no buffer returns the length needed, terminator included; zero is taken as no
  // value.
  const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
  // On success the second call returns the length without its terminator, so it stays below
  // needed: a three-unit value gives needed 4 and got 3.
  if (got >= needed) return std::nullopt;  // changed between the two calls
  std::string text;
  // Units past ASCII become '?', so the returned text is always plain ASCII.
  for (DWORD i = 0; i < got; ++i) text += value[i] < 0x80 ? static_cast<char>(value[i]) : '?';
  return text;
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

}  // namespace lumora::os
