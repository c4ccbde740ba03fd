// Declaring the process DPI aware: which of the system's functions is called on systems that have
// some or all of them, and the real call on this system.
#include "platform/dpi_awareness_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::os::win32 {
namespace {

// What the stand-ins for the system's functions do and what they were called with.
struct Stand {
  BOOL contextResult = FALSE;
  DWORD contextError = ERROR_SUCCESS;
  bool shcorePresent = true;
  HRESULT shcoreResult = S_OK;
  std::string calls;
};
Stand stand;

BOOL WINAPI setContext(HANDLE context) {
  stand.calls += context == kPerMonitorAwareV2Context ? "context(v2) " : "context(other) ";
  SetLastError(stand.contextError);
  return stand.contextResult;
}

std::optional<HRESULT> setShcoreAwareness(int awareness) {
  if (!stand.shcorePresent) return std::nullopt;
  const bool perMonitor = awareness == kProcessPerMonitorDpiAware;
  stand.calls += perMonitor ? "shcore(per-monitor) " : "shcore(other) ";
  return stand.shcoreResult;
}

BOOL WINAPI setAware() {
  stand.calls += "aware ";
  return TRUE;
}

TEST(DpiAwarenessTest, CallsTheNewestFunctionTheSystemHas) {
  constexpr HRESULT kAccessDenied = E_ACCESSDENIED;
  struct Case {
    const char* system;
    bool hasContext;
    BOOL contextResult;
    DWORD contextError;
    bool hasShcore;
    HRESULT shcoreResult;
    bool hasAware;
    DpiAwarenessCall call;
    const char* calls;
  };
  const Case kCases[] = {
      {"10 1703 and later", true, TRUE, ERROR_SUCCESS, true, S_OK, true,
       DpiAwarenessCall::kPerMonitorV2Context, "context(v2) "},
      {"awareness already set", true, FALSE, ERROR_ACCESS_DENIED, true, S_OK, true,
       DpiAwarenessCall::kPerMonitorV2Context, "context(v2) "},
      {"another refusal ends it too", true, FALSE, ERROR_GEN_FAILURE, true, S_OK, true,
       DpiAwarenessCall::kPerMonitorV2Context, "context(v2) "},
      {"10 1607: the context call without v2", true, FALSE, ERROR_INVALID_PARAMETER, true, S_OK,
       true, DpiAwarenessCall::kPerMonitorShcore, "context(v2) shcore(per-monitor) "},
      {"8.1", false, FALSE, ERROR_SUCCESS, true, S_OK, true, DpiAwarenessCall::kPerMonitorShcore,
       "shcore(per-monitor) "},
      {"8.1, awareness already set", false, FALSE, ERROR_SUCCESS, true, kAccessDenied, true,
       DpiAwarenessCall::kPerMonitorShcore, "shcore(per-monitor) "},
      {"7", false, FALSE, ERROR_SUCCESS, false, S_OK, true, DpiAwarenessCall::kSystemAware,
       "aware "},
      {"no v2 and no shcore", true, FALSE, ERROR_INVALID_PARAMETER, false, S_OK, true,
       DpiAwarenessCall::kSystemAware, "context(v2) aware "},
      {"none of them", false, FALSE, ERROR_SUCCESS, false, S_OK, false, DpiAwarenessCall::kNone,
       ""},
  };
  for (const Case& c : kCases) {
    stand = Stand{c.contextResult, c.contextError, c.hasShcore, c.shcoreResult, ""};
    DpiAwarenessFunctions functions;
    functions.setContext = c.hasContext ? &setContext : nullptr;
    functions.setShcoreAwareness = &setShcoreAwareness;
    functions.setAware = c.hasAware ? &setAware : nullptr;
    EXPECT_EQ(declareDpiAwareness(functions), c.call) << c.system;
    EXPECT_EQ(stand.calls, c.calls) << c.system;
  }
}

using GetThreadDpiAwarenessContextFn = HANDLE(WINAPI*)();
using GetAwarenessFromDpiAwarenessContextFn = int(WINAPI*)(HANDLE);

// The process's DPI awareness where the system can tell it (2: per monitor); nothing before
// Windows 10 1607.
std::optional<int> processAwareness() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto current = reinterpret_cast<GetThreadDpiAwarenessContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<GetAwarenessFromDpiAwarenessContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (current == nullptr || awareness == nullptr) return std::nullopt;
  return awareness(current());
}

// The real call, twice: the second finds the awareness set (as Wine has it from the start) and
// is refused, which changes nothing.
TEST(DpiAwarenessTest, DeclaresThisProcessPerMonitorAware) {
  const DpiAwarenessCall first = declarePerMonitorDpiAwareness();
  EXPECT_NE(first, DpiAwarenessCall::kNone);
  EXPECT_EQ(declarePerMonitorDpiAwareness(), first);
  if (first != DpiAwarenessCall::kSystemAware) {
    constexpr int kPerMonitorAware = 2;
    EXPECT_EQ(processAwareness().value_or(kPerMonitorAware), kPerMonitorAware);
  }
}

}  // namespace
}  // namespace lumora::os::win32
