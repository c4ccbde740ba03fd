// The public JRE's record on Windows: a value of the registry.
#include <utility>

#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/win32_util.h"

namespace lumora::os {
namespace {

// The key is kept as an integer handle; this turns it back into the registry's handle type.
HKEY asKey(std::intptr_t handle) { return reinterpret_cast<HKEY>(handle); }

void closeKey(std::intptr_t handle) {
  // Zero stands for no key, as left in a moved-from object, so a key is never closed twice.
  if (handle != 0) RegCloseKey(asKey(handle));
}

}  // namespace

// The source is left holding zero, so its destructor closes nothing.
PublicJreKey::PublicJreKey(PublicJreKey&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), home_(std::move(other.home_)) {}

PublicJreKey& PublicJreKey::operator=(PublicJreKey&& other) noexcept {
  if (this != &other) {
    // The key held so far is closed before another is taken; the self check keeps a self-move from
    // closing the key it would then keep.
    closeKey(handle_);
    handle_ = std::exchange(other.handle_, 0);
    home_ = std::move(other.home_);
  }
  return *this;
}

PublicJreKey::~PublicJreKey() { closeKey(handle_); }

std::optional<PublicJreKey> PublicJreKey::open() {
  LUMORA_FAULT_POINT("PublicJreKey::open", std::nullopt);
  // No view flag: a 32-bit launcher reads the 32-bit view, where a 32-bit JRE registers itself.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.7", 0,
                    KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  PublicJreKey opened;
  opened.handle_ = reinterpret_cast<std::intptr_t>(key);
  return opened;
}

PublicJreValue PublicJreKey::readJavaHome(char16_t* buffer, std::size_t bufferBytes) const {
  LUMORA_FAULT_POINT("PublicJreKey::readJavaHome", PublicJreValue{});
  DWORD type = REG_NONE;
  // Size goes in as the buffer's capacity in bytes and comes back as the bytes the value holds; a
  // value too large for the buffer fails the call and gives the empty result.
  DWORD size = static_cast<DWORD>(bufferBytes);
  if (RegQueryValueExW(asKey(handle_), L"JavaHome", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                       &size) != ERROR_SUCCESS) {
    return {};
  }
  // Only REG_SZ counts as text, so callers check isText before reading the buffer as a string.
  return {.read = true, .isText = type == REG_SZ, .byteCount = size};
}

}  // namespace lumora::os
