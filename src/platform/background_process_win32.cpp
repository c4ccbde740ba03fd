// Background processes on Windows.
#include <cwctype>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/win32_util.h"
#include "platform/windows_command_line.h"

namespace lumora::os {
namespace {

// Owns the block that GetEnvironmentStringsW gives.
class EnvironmentStrings {
 public:
  EnvironmentStrings() : block_(GetEnvironmentStringsW()) {}
  ~EnvironmentStrings() {
    if (block_ != nullptr) FreeEnvironmentStringsW(block_);
  }
  EnvironmentStrings(const EnvironmentStrings&) = delete;
  EnvironmentStrings& operator=(const EnvironmentStrings&) = delete;
  const wchar_t* get() const { return block_; }

 private:
  wchar_t* block_;
};

// Owns the two handles CreateProcessW gives back; the process is never waited for.
struct ProcessHandles {
  PROCESS_INFORMATION info{};
  ~ProcessHandles() {
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  }
};

// Whether "NAME=value" names one of `dropped` (names compare without regard to case, as
// Windows compares them).
bool isDropped(std::wstring_view entry, const std::vector<std::string_view>& dropped) {
  for (std::string_view name : dropped) {
    if (entry.size() <= name.size() || entry[name.size()] != L'=') continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::towupper(entry[i]) == std::towupper(static_cast<wchar_t>(name[i]));
    }
    if (same) return true;
  }
  return false;
}

// This process's environment block without the dropped variables.
std::optional<std::wstring> environmentBlock(const std::vector<std::string_view>& dropped) {
  EnvironmentStrings strings;
  if (strings.get() == nullptr) return std::nullopt;
  std::wstring block;
  for (const wchar_t* entry = strings.get(); *entry != L'\0';) {
    const std::wstring_view text(entry);
    if (!isDropped(text, dropped)) {
      block.append(text);
      block += L'\0';
    }
    entry += text.size() + 1;
  }
  block += L'\0';
  return block;
}

}  // namespace

const std::u16string_view kBackgroundJava = u"bin\\javaw.exe";

bool startBackgroundProcess(const std::u16string& program,
                            const std::vector<std::u16string>& arguments,
                            const std::vector<std::string_view>& dropped) {
  LUMORA_FAULT_POINT("startBackgroundProcess", false);
  std::optional<std::wstring> environment = environmentBlock(dropped);
  if (!environment) return false;
  std::u16string commandLine = windowsCommandLine(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  // A detached process has no console at all: even a console program started this way shows no
  // window. Its own process group keeps a console's Ctrl+C of the launcher's away from it.
  const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | BELOW_NORMAL_PRIORITY_CLASS |
                      CREATE_UNICODE_ENVIRONMENT;
  ProcessHandles handles;
  return CreateProcessW(win32::wide(program), reinterpret_cast<wchar_t*>(commandLine.data()),
                        nullptr, nullptr, FALSE, flags, environment->data(), nullptr, &startup,
                        &handles.info) != FALSE;
}

}  // namespace lumora::os
