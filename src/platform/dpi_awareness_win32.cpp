// Declaring the process DPI aware on Windows. Each function is looked up at run time: the launcher
// still starts on systems that lack them, and imports nothing they lack.
#include "platform/dpi_awareness_win32.h"

#include <memory>
#include <type_traits>

#include "platform/fault_injection.h"

namespace lumora::os {
namespace win32 {

DpiAwarenessCall declareDpiAwareness(const DpiAwarenessFunctions& functions) {
  if (functions.setContext != nullptr) {
    if (functions.setContext(kPerMonitorAwareV2Context) ||
        GetLastError() != ERROR_INVALID_PARAMETER) {
      return DpiAwarenessCall::kPerMonitorV2Context;
    }
  }
  if (functions.setShcoreAwareness != nullptr &&
      functions.setShcoreAwareness(kProcessPerMonitorDpiAware).has_value()) {
    return DpiAwarenessCall::kPerMonitorShcore;
  }
  if (functions.setAware != nullptr) {
    functions.setAware();
    return DpiAwarenessCall::kSystemAware;
  }
  return DpiAwarenessCall::kNone;
}

}  // namespace win32

namespace {

struct LibraryRelease {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using OwnedLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryRelease>;

template <typename Fn>
Fn exported(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// shcore.dll from the system folder only: a copy beside the launcher or in the current directory
// is never loaded. Windows 7 without the update that brought LOAD_LIBRARY_SEARCH_SYSTEM32 refuses
// the flag; it has no shcore either.
std::optional<HRESULT> callShcore(int awareness) {
  const OwnedLibrary shcore(LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  const auto set =
      exported<win32::SetProcessDpiAwarenessFn>(shcore.get(), "SetProcessDpiAwareness");
  if (set == nullptr) return std::nullopt;
  return set(awareness);
}

}  // namespace

DpiAwarenessCall declarePerMonitorDpiAwareness() {
  LUMORA_FAULT_POINT("declarePerMonitorDpiAwareness", DpiAwarenessCall::kNone);
  // user32 is loaded already: the launcher imports it.
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  win32::DpiAwarenessFunctions functions;
  functions.setContext = exported<win32::SetProcessDpiAwarenessContextFn>(
      user32, "SetProcessDpiAwarenessContext");
  functions.setShcoreAwareness = &callShcore;
  functions.setAware = exported<win32::SetProcessDpiAwareFn>(user32, "SetProcessDPIAware");
  return win32::declareDpiAwareness(functions);
}

}  // namespace lumora::os
