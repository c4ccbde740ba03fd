#include "platform/win32_util.h"

#include <objbase.h>

#include <climits>

#include "platform/os.h"
#include "platform/path.h"

namespace lumora::os::win32 {

CoTaskText::~CoTaskText() { CoTaskMemFree(text_); }

FindHandle::~FindHandle() {
  if (valid()) FindClose(handle_);
}

namespace {

std::u16string fullPathOf(const std::u16string& path) {
  const DWORD needed = GetFullPathNameW(wide(path), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide(path), needed, buffer.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.c_str()), length);
}

// Whether WideCharToMultiByte takes neither flags nor a used-default flag for this code page: the
// ISO-2022 and ISCII families, UTF-7 and Symbol. UTF-8 takes WC_ERR_INVALID_CHARS alone.
bool takesNoFlags(UINT codePage) {
  return (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011) ||
         codePage == CP_UTF7 || codePage == 42;
}

bool isAscii(std::u16string_view text) {
  for (char16_t unit : text) {
    if (unit >= 0x80) return false;
  }
  return true;
}

const wchar_t* wideData(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

using AddDllDirectoryFn = DLL_DIRECTORY_COOKIE(WINAPI*)(PCWSTR);
using RemoveDllDirectoryFn = BOOL(WINAPI*)(DLL_DIRECTORY_COOKIE);

template <typename Fn>
Fn kernelFunction(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// The path the library is loaded by: `full` itself when the code page can spell it, else its
// short form when the code page can spell that, else `full` after all.
std::u16string spellablePath(const std::u16string& full) {
  if (toCodePage(CP_ACP, full)) return full;
  std::optional<std::u16string> shortPath = shortPathOf(full);
  if (shortPath && toCodePage(CP_ACP, *shortPath)) return *shortPath;
  return full;
}

}  // namespace

std::optional<std::string> toCodePage(UINT codePage, std::u16string_view text) {
  // Every ANSI code page holds ASCII unchanged: the common case needs no conversion.
  if (codePage == CP_ACP && isAscii(text)) return std::string(text.begin(), text.end());
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX / 4) return std::nullopt;
  const UINT page = codePage == CP_ACP ? GetACP() : codePage;
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = &usedDefault;
  if (page == CP_UTF8 || takesNoFlags(page)) {
    flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
    usedDefaultOut = nullptr;  // the round trip below finds a substitute instead
  }
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(page, flags, wideData(text), length, nullptr, 0, nullptr,
                                       usedDefaultOut);
  if (size <= 0 || usedDefault) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(page, flags, wideData(text), length, narrow.data(), size, nullptr,
                          usedDefaultOut) != size ||
      usedDefault) {
    return std::nullopt;
  }
  if (fromCodePage(page, narrow) != text) return std::nullopt;
  return narrow;
}

std::u16string fromCodePage(UINT codePage, std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::u16string wideText(static_cast<std::size_t>(size), u'\0');
  const int written = MultiByteToWideChar(codePage, 0, text.data(), length,
                                          reinterpret_cast<wchar_t*>(wideText.data()), size);
  wideText.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return wideText;
}

std::optional<std::u16string> shortPathOf(const std::u16string& path) {
  const DWORD needed = GetShortPathNameW(wide(path), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetShortPathNameW(wide(path), buffer.data(), needed);
  if (length == 0 || length >= needed) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.c_str()), length);
}

namespace {

// Loads the library at its full path `full` with `dependencyFolder` searched for what it imports.
HMODULE loadWithDependencyFolder(const std::u16string& full, const std::u16string& dependencyFolder,
                                 DWORD& error) {
  const std::u16string loadPath = spellablePath(full);
  static const auto addDllDirectory = kernelFunction<AddDllDirectoryFn>("AddDllDirectory");
  static const auto removeDllDirectory =
      kernelFunction<RemoveDllDirectoryFn>("RemoveDllDirectory");
  if (addDllDirectory != nullptr && removeDllDirectory != nullptr) {
    // The folder joins the search for this one load only; the dependencies found for it stay
    // loaded with it.
    DLL_DIRECTORY_COOKIE cookie = addDllDirectory(wide(dependencyFolder));
    HMODULE module = LoadLibraryExW(wide(loadPath), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                        LOAD_LIBRARY_SEARCH_USER_DIRS |
                                        LOAD_LIBRARY_SEARCH_SYSTEM32);
    error = GetLastError();
    if (cookie != nullptr) removeDllDirectory(cookie);
    return module;
  }
  // Systems without the directory functions: the folder takes the current directory's place in
  // the search while the library loads.
  SetDllDirectoryW(wide(dependencyFolder));
  HMODULE module = LoadLibraryExW(wide(loadPath), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  error = GetLastError();
  SetDllDirectoryW(nullptr);
  return module;
}

// The library's full path and the folder `levels` above it; false when the path cannot be made
// full.
bool fullPathAndFolder(const std::u16string& path, int levels, std::u16string& full,
                       std::u16string& folder, DWORD& error) {
  full = fullPathOf(path);
  if (full.empty()) {
    error = GetLastError();
    return false;
  }
  folder = full;
  for (int level = 0; level < levels; ++level) pathRemoveFileSpec(folder, u'\\');
  return true;
}

}  // namespace

HMODULE loadWithRuntimeFolder(const std::u16string& path, DWORD& error) {
  std::u16string full, runtimeFolder;
  // bin\client\jvm.dll: its runtime's binary folder is bin.
  if (!fullPathAndFolder(path, 2, full, runtimeFolder, error)) return nullptr;
  return loadWithDependencyFolder(full, runtimeFolder, error);
}

HMODULE loadWithOwnFolder(const std::u16string& path, DWORD& error) {
  std::u16string full, ownFolder;
  if (!fullPathAndFolder(path, 1, full, ownFolder, error)) return nullptr;
  return loadWithDependencyFolder(full, ownFolder, error);
}

}  // namespace lumora::os::win32
