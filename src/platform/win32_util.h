// Owners and helpers shared by the Windows backend's files.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace lumora::os::win32 {

// The Win32 view of a UTF-16 text: wchar_t and char16_t are both UTF-16 code units here.
inline const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Owns a text in COM task memory.
class CoTaskText {
 public:
  CoTaskText() = default;
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  ~CoTaskText();
  wchar_t** out() { return &text_; }
  const wchar_t* get() const { return text_; }

 private:
  wchar_t* text_ = nullptr;
};

// Owns a directory search handle.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle();
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The text in `codePage` (CP_ACP: the system's ANSI code page), exactly: nothing when a character
// has no form of its own there (it would become a best-fit look-alike, such as l for U+0142, or
// the default character) or when the bytes do not convert back to the text.
std::optional<std::string> toCodePage(UINT codePage, std::u16string_view text);

// The bytes read in `codePage`; a byte sequence the code page does not define becomes that code
// page's default character.
std::u16string fromCodePage(UINT codePage, std::string_view text);

// The short (8.3) form of an existing path, in which parts without a short name of their own
// stay as they are; nothing when the path does not exist or cannot be read.
std::optional<std::u16string> shortPathOf(const std::u16string& path);

// Loads a JVM library by its full path (a relative path is resolved against the current
// directory first, so the loader never searches other folders for it). Its dependencies are
// looked for in the library's own folder, in the runtime's binary folder above it (older runtimes
// keep their C runtime there) and in the system folder; neither the current directory nor PATH
// is searched. A path that the ANSI code page cannot spell is loaded by its short form when the
// code page can spell that, so that the module's own file name, which JVMs read with the
// code-page functions, names it. Null when it cannot be loaded; `error` then holds the system's
// error code.
HMODULE loadWithRuntimeFolder(const std::u16string& path, DWORD& error);

// The same for a library whose dependencies lie beside it (a runtime's bin\splashscreen.dll): its
// own folder is searched for them.
HMODULE loadWithOwnFolder(const std::u16string& path, DWORD& error);

// Why the library at `path` could not be loaded with `error`: a missing dependency
// (ERROR_MOD_NOT_FOUND), else the system's message as one line. Empty when no file is there.
std::u16string libraryLoadFailure(const std::u16string& path, DWORD error);

}  // namespace lumora::os::win32
