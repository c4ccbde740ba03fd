// The order in which the launcher tries the system's ways of declaring the process DPI aware,
// apart from where the functions come from, so that a test can stand in for systems that lack
// some of them.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>

#include "platform/os.h"

namespace lumora::os::win32 {

using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE context);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int awareness);
using SetProcessDpiAwareFn = BOOL(WINAPI*)();

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and PROCESS_PER_MONITOR_DPI_AWARE, which older SDK
// headers lack.
inline const HANDLE kPerMonitorAwareV2Context = reinterpret_cast<HANDLE>(INT_PTR{-4});
inline constexpr int kProcessPerMonitorDpiAware = 2;

// The functions a system has; null where it lacks one. shcore's is looked up only when the
// context call is missing or refuses v2, so it comes from a function that loads it then.
struct DpiAwarenessFunctions {
  SetProcessDpiAwarenessContextFn setContext = nullptr;
  // Calls shcore's SetProcessDpiAwareness with `awareness`; nothing when shcore or the function
  // is missing.
  std::optional<HRESULT> (*setShcoreAwareness)(int awareness) = nullptr;
  SetProcessDpiAwareFn setAware = nullptr;
};

// Makes the first call that `functions` offers and returns it: the context call with v2; when
// that is missing or fails with ERROR_INVALID_PARAMETER (systems before v2), shcore's per-monitor
// call; when that is missing, SetProcessDPIAware. Any other outcome of a call that was made, a
// refusal with ERROR_ACCESS_DENIED or E_ACCESSDENIED among them, ends the attempt.
DpiAwarenessCall declareDpiAwareness(const DpiAwarenessFunctions& functions);

}  // namespace lumora::os::win32
