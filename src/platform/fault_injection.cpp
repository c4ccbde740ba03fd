#include "platform/fault_injection.h"

#ifdef LUMORA_FAULT_INJECTION

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace lumora::os::fault {
namespace {

constexpr char kVariable[] = "LUMORA_FAIL_OS_CALL";

// The call chosen to fail: its name, and which of its calls (0: every one).
struct Choice {
  std::string_view name;
  std::size_t nth = 0;
};

// `name` or `name@N`; nothing when the text names no call of the seam or N is no number from 1.
std::optional<Choice> parseChoice(std::string_view text) {
  Choice choice;
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos) {
    const std::string_view count = text.substr(at + 1);
    const char* const last = count.data() + count.size();
    const auto [end, error] = std::from_chars(count.data(), last, choice.nth);
    if (error != std::errc() || end != last || choice.nth == 0) {
      return std::nullopt;
    }
    text = text.substr(0, at);
  }
  for (std::string_view call : kCalls) {
    if (call == text) {
      choice.name = call;
      return choice;
    }
  }
  return std::nullopt;
}

// What the environment chose, read once.
const std::optional<Choice>& environmentChoice() {
  static const std::optional<Choice> choice = [] {
    const char* value = std::getenv(kVariable);
    return value != nullptr ? parseChoice(value) : std::nullopt;
  }();
  return choice;
}

// A ScopedFailure's choice, which wins over the environment's while it lasts.
std::optional<Choice>& scopedChoice() {
  static std::optional<Choice> choice;
  return choice;
}

// The calls of the chosen name counted so far.
std::atomic<std::size_t>& callsCounted() {
  static std::atomic<std::size_t> count{0};
  return count;
}

}  // namespace

bool failsNow(Call call) {
  const std::optional<Choice>& choice = scopedChoice() ? scopedChoice() : environmentChoice();
  if (!choice || choice->name != call.name()) return false;
  const std::size_t number = ++callsCounted();
  return choice->nth == 0 || choice->nth == number;
}

ScopedFailure::ScopedFailure(Call call, std::size_t nth) {
  scopedChoice() = Choice{call.name(), nth};
  callsCounted() = 0;
}

ScopedFailure::~ScopedFailure() {
  scopedChoice().reset();
  callsCounted() = 0;
}

bool refuseUnknownChoice() {
  const char* value = std::getenv(kVariable);
  if (value == nullptr || *value == '\0' || environmentChoice()) return false;
  const std::string line = std::string(kVariable) +
                           ": no call of the operating-system seam is named \"" + value + "\"\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return true;
}

}  // namespace lumora::os::fault

#endif
