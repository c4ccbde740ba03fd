/*
 * Turns the `key=value` text of testjvm.cfg into a Config, or into the first line it cannot use.
 * parseConfig cuts the text into trimmed lines and hands each key and value to apply, which tries
 * the keys with their own rules first and then three tables of pointers to members: flags, numbers
 * and texts. A line that matches nothing ends the parse, so no half-read Config is returned. When
 * a key appears twice, the later line wins for texts, numbers and exit codes, while flags can only
 * be switched on.
 */
#include "config.h"

#include <charconv>

namespace lumora::testjvm {
namespace {

struct CreateValue {
  std::string_view value;
  CreateOutcome outcome;
};

// Only these exact words are accepted after `create=`; matching is case-sensitive, so "Refuse" is
// a bad line.
constexpr CreateValue kCreateValues[] = {
    {"succeed", CreateOutcome::kSucceed},
    {"refuse", CreateOutcome::kRefuse},
    {"positive", CreateOutcome::kPositive},
    {"abort", CreateOutcome::kAbort},
    {"refuse-written", CreateOutcome::kRefuseWritten},
};

// A flag is set only when both the key and the exact value match, which lets one key carry two
// flags: `main=throw` sets mainThrows and `main=abort` sets mainAborts, while `main=other` matches
// neither and fails.
struct FlagKey {
  std::string_view key;
  std::string_view value;
  bool Config::*flag;
};

constexpr FlagKey kFlags[] = {
    {"stringclass", "missing", &Config::stringClassMissing},
    {"mainclass", "missing", &Config::mainClassMissing},
    {"mainmethod", "missing", &Config::mainMethodMissing},
    {"newarray", "fail", &Config::newArrayFails},
    {"newstring", "fail", &Config::newStringFails},
    {"main", "throw", &Config::mainThrows},
    {"main", "abort", &Config::mainAborts},
    {"options", "unrecorded", &Config::optionTextsUnrecorded},
    {"modulename", "record", &Config::moduleNameRecorded},
    {"create.threads", "print", &Config::createPrintsFromThreads},
    {"abort.allocator", "held", &Config::abortHoldsAllocator},
    {"marks", "trace", &Config::traceMarks},
};

struct NumberKey {
  std::string_view key;
  std::uint32_t Config::*number;
};

constexpr NumberKey kNumbers[] = {
    {"main.sleep_ms", &Config::mainSleepMs},
    {"destroy.sleep_ms", &Config::destroySleepMs},
    {"main.exit_thread_delay_ms", &Config::exitThreadDelayMs},
};

struct TextKey {
  std::string_view key;
  std::string Config::*text;
};

// A text key needs a non-empty value; `log=` alone is a bad line rather than a way to clear the
// path.
constexpr TextKey kTexts[] = {
    {"log", &Config::logPath},
    {"main.wait_for", &Config::mainWaitFor},
};

// Strips spaces, tabs and CRs at both ends; an all-blank line gives an empty view. Example: "  log
// = a b \r" keeps "log = a b". The line feed itself never reaches here, because parseConfig cuts
// on it.
std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r";
  auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

bool applyCreate(Config& config, std::string_view value) {
  for (const auto& v : kCreateValues) {
    if (value == v.value) {
      config.create = v.outcome;
      return true;
    }
  }
  return false;
}

// Takes the whole value or nothing: "10ms" stops early and fails the end check, "-5" and "+5" are
// refused for an unsigned number, and a value above 4294967295 reports out of range.
bool applyNumber(std::uint32_t& number, std::string_view value) {
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  return error == std::errc{} && end == value.data() + value.size();
}

// Unlike the numbers, exit codes are signed, so "-1" is accepted. The optional is set only after a
// full parse, so a bad value leaves any earlier code in place.
bool applyExitCode(std::optional<std::int32_t>& code, std::string_view value) {
  std::int32_t number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc{} || end != value.data() + value.size()) return false;
  code = number;
  return true;
}

// Keys are tried in a fixed order: create, the three texts that may be empty, the exit codes, then
// flags, numbers and the other texts. An unknown key, or a known key with an unknown value, falls
// through every table and returns false.
bool apply(Config& config, std::string_view key, std::string_view value) {
  if (key == "create") return applyCreate(config, value);
  if (key == "create.say") {
    config.createSays = std::string(value);
    return true;
  }
  if (key == "create.warn") {
    config.createWarns = std::string(value);
    return true;
  }
  if (key == "create.line") {
    config.createLine = std::string(value);
    return true;
  }
  if (key == "create.exit") return applyExitCode(config.createExitCode, value);
  if (key == "main.exit") return applyExitCode(config.mainExitCode, value);
  if (key == "main.exit_thread") return applyExitCode(config.exitThreadCode, value);
  for (const auto& f : kFlags) {
    if (key == f.key && value == f.value) {
      config.*f.flag = true;
      return true;
    }
  }
  for (const auto& n : kNumbers) {
    if (key == n.key) return applyNumber(config.*n.number, value);
  }
  for (const auto& t : kTexts) {
    if (key == t.key && !value.empty()) {
      config.*t.text = std::string(value);
      return true;
    }
  }
  return false;
}

}  // namespace

// badLine is written only when a line is rejected, and it must then point at a string. Nothing
// marks which keys were present, so a key that is left out keeps the default from Config.
std::optional<Config> parseConfig(std::string_view text, std::string* badLine) {
  Config config;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // The last line may lack a line feed; the text then becomes empty and the loop stops.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // A '#' counts only as the first character after trimming; a '#' later in a line is part of
    // its value.
    if (line.empty() || line.front() == '#') continue;
    auto equals = line.find('=');
    // The split is at the first '=', so values may hold more of them: "create.say = a=b" gives the
    // key "create.say" and the value "a=b".
    if (equals == std::string_view::npos ||
        !apply(config, trim(line.substr(0, equals)), trim(line.substr(equals + 1)))) {
      *badLine = std::string(line);
      return std::nullopt;
    }
  }
  return config;
}

}  // namespace lumora::testjvm
