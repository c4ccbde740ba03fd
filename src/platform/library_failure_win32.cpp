// Why LoadLibraryExW refused a JVM library that is there.
#include <string>
#include <string_view>

#include "platform/system_message.h"
#include "platform/win32_util.h"

namespace lumora::os::win32 {
namespace {

constexpr std::u16string_view kMissingDependency =
    u"A library that it needs is missing. A JRE's C runtime is looked for in its bin folder.";

// Owns a buffer that FormatMessageW allocated.
class LocalText {
 public:
  LocalText() = default;
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;
  ~LocalText() { LocalFree(text_); }
  // FormatMessageW with FORMAT_MESSAGE_ALLOCATE_BUFFER stores the buffer it allocates through this
  // pointer-to-pointer, so the destructor's LocalFree releases it.
  wchar_t** out() { return &text_; }
  const wchar_t* get() const { return text_; }

 private:
  wchar_t* text_ = nullptr;
};

// Keeps what follows the last backslash or slash, e.g. "C:\jre\bin\server\jvm.dll" gives
// "jvm.dll"; a path with neither is returned whole.
std::u16string fileNameOf(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The system's message for `error`, its "%1" naming the library's file, as one line.
std::u16string systemMessage(DWORD error, const std::u16string& fileName) {
  LocalText buffer;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(buffer.out()), 0, nullptr);
  // No system text: the code in decimal instead, e.g. 126 gives "Error code 126.".
  if (length == 0 || buffer.get() == nullptr) {
    const std::string digits = std::to_string(error);
    return u"Error code " + std::u16string(digits.begin(), digits.end()) + u".";
  }
  std::u16string text(reinterpret_cast<const char16_t*>(buffer.get()), length);
  // The search resumes past the inserted name, so a file name that itself holds "%1" is not
  // replaced again.
  for (std::size_t at = text.find(u"%1"); at != std::u16string::npos;
       at = text.find(u"%1", at + fileName.size())) {
    text.replace(at, 2, fileName);
  }
  return asOneLine(text);
}

}  // namespace

std::u16string libraryLoadFailure(const std::u16string& path, DWORD error) {
  // An empty reason tells the caller that no file is there, rather than that loading it failed.
  if (GetFileAttributesW(wide(path)) == INVALID_FILE_ATTRIBUTES) return {};  // nothing there
  if (error == ERROR_MOD_NOT_FOUND) return std::u16string(kMissingDependency);
  return systemMessage(error, fileNameOf(path));
}

}  // namespace lumora::os::win32
