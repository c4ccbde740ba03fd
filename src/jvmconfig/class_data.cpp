/*
 * Turns a run's JVM options and runtime release into a choice of how class data is kept. It also
 * names the JRE base archives the JVM would map, and names and tidies the per-user archives in the
 * cache folder. Options are folded in order into BaseSettings by takeOption, with the environment
 * strings folded before and after the list, so the last setting of a flag wins. Archive names come
 * from NameHash, which hashes the installation folder alone and then continues from that state
 * over the other inputs. The two 16-digit hashes let filesToTidy recognise its own names and group
 * them by installation.
 */
#include "jvmconfig/class_data.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "jvmconfig/aot_cache.h"

namespace lumora {
namespace {

// Only the first prefix gives the auto-archive line the archive it needs, as
// namesArchiveForAutoArchiveLine checks.
constexpr std::string_view kOwnArchivePrefixes[] = {"-XX:SharedArchiveFile=",
                                                    "-XX:ArchiveClassesAtExit="};
constexpr std::string_view kSharingOff = "-Xshare:off";
constexpr std::size_t kHashDigits = 16;
constexpr std::u16string_view kArchiveSuffix = u".jsa";
constexpr std::u16string_view kWritingSuffix = u".tmp";

// An exact match for -Xshare:off and a prefix match for the archive options, so -Xshare:auto or
// -Xshare:on are not the maker's own setting.
bool namesOwnSetting(const std::string& option) {
  if (option == kSharingOff) return true;
  return std::any_of(std::begin(kOwnArchivePrefixes), std::end(kOwnArchivePrefixes),
                     [&](std::string_view prefix) { return option.starts_with(prefix); });
}

// 64-bit FNV-1a. Each field goes in with its length first, so that no two lists of fields give
// the same bytes.
class NameHash {
 public:
  void addBytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Xor the byte in, then multiply by the FNV prime, wrapping modulo 2^64.
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001b3ULL;
  }
  void add(std::uint64_t number) {
    // Eight bytes, lowest first, whatever the machine's byte order: a length of 3 goes in as 03
    // followed by seven zero bytes.
    for (int shift = 0; shift < 64; shift += 8) {
      const unsigned char byte = static_cast<unsigned char>(number >> shift);
      addBytes(&byte, 1);
    }
  }
  void add(std::u16string_view text) {
    add(text.size());
    // Each UTF-16 unit goes in as a full eight-byte number, after the length in units.
    for (const char16_t unit : text) add(static_cast<std::uint64_t>(unit));
  }
  void add(std::string_view text) {
    add(text.size());
    addBytes(text.data(), text.size());
  }
  // With stamps off only the path counts, so a changed size or write time leaves the hash alone.
  void add(const FileStamp& file, bool stamps) {
    add(file.path);
    if (!stamps) return;
    add(file.size);
    add(static_cast<std::uint64_t>(file.written));
  }
  std::uint64_t value() const { return value_; }

 private:
  // The FNV-1a offset basis; a copy of a NameHash carries its state on, which archiveName relies
  // on.
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

std::u16string hex(std::uint64_t value) {
  std::u16string text(kHashDigits, u'0');
  // Fills from the last digit back, four bits per step: 0xaa gives fourteen zeros then "aa",
  // always 16 digits.
  for (std::size_t i = kHashDigits; i-- > 0; value >>= 4) {
    text[i] = u"0123456789abcdef"[value & 0xF];
  }
  return text;
}

bool isHex(std::u16string_view text) {
  return text.size() == kHashDigits && std::all_of(text.begin(), text.end(), [](char16_t c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
         });
}

// Whether `name` is "<hash>-<hash>.jsa".
bool isArchiveName(std::u16string_view name) {
  // 37 units: 16 digits, '-', 16 digits and ".jsa"; upper-case digits or suffix do not match.
  return name.size() == 2 * kHashDigits + 1 + kArchiveSuffix.size() &&
         isHex(name.substr(0, kHashDigits)) && name[kHashDigits] == u'-' &&
         isHex(name.substr(kHashDigits + 1, kHashDigits)) && name.ends_with(kArchiveSuffix);
}

// Whether `name` is "<archive name>.<digits>.tmp".
bool isWritingName(std::u16string_view name) {
  const std::size_t archiveSize = 2 * kHashDigits + 1 + kArchiveSuffix.size();
  // At least 43 units: the archive name, '.', one digit and ".tmp".
  if (name.size() < archiveSize + 2 + kWritingSuffix.size() || !name.ends_with(kWritingSuffix) ||
      !isArchiveName(name.substr(0, archiveSize)) || name[archiveSize] != u'.') {
    return false;
  }
  // The part between the dot and ".tmp" must be all decimal digits, as writingName makes it;
  // "<archive>.x.tmp" is not a writing name.
  const std::u16string_view digits =
      name.substr(archiveSize + 1, name.size() - archiveSize - 1 - kWritingSuffix.size());
  return std::all_of(digits.begin(), digits.end(),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The settings that decide which base archive the JVM maps, as the last option of each left them.
struct BaseSettings {
  bool sharing = true;
  bool compressedClassPointers = true;
  std::optional<bool> compressedOops;  // set by the flag itself
  bool zgc = false;
  bool largeHeap = false;  // a maximum heap that compressed object pointers may not reach
  bool compactHeaders = false;
  // Once set, no later option clears it, and neededBaseArchives then names nothing.
  bool doubtful = false;
};

// Heaps from this size on may run without compressed object pointers (they reach 32 GiB less
// what the JVM keeps for itself); in doubt, both base archives must be there.
constexpr std::uint64_t kLargeHeap = 30ULL << 30;

// A size as the JVM's -Xmx takes it: digits and an optional k, m, g or t; nothing when it is not.
std::optional<std::uint64_t> parseSize(std::string_view text) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Checked before each digit, so value * 10 + 9 never passes 2^64 - 1.
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  // No digits, or more than one character after them ("1gb"), is not a size.
  if (i == 0 || text.size() - i > 1) return std::nullopt;
  if (i == text.size()) return value;
  int shift = 0;
  // OR-ing 0x20 folds an ASCII upper-case letter to lower case, so "2G" and "2g" both give 2 <<
  // 30.
  switch (text[i] | 0x20) {
    case 'k': shift = 10; break;
    case 'm': shift = 20; break;
    case 'g': shift = 30; break;
    case 't': shift = 40; break;
    default: return std::nullopt;
  }
  if (value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

// A flag written -XX:+Name or -XX:-Name: its value when `option` is one of them.
std::optional<bool> booleanFlag(std::string_view option, std::string_view name) {
  // The text after "-XX:" and the sign must be exactly `name`: "-XX:+UseZGCx" and "-XX:UseZGC"
  // give nothing.
  if (!option.starts_with("-XX:") || option.size() != 5 + name.size() ||
      option.substr(5) != name) {
    return std::nullopt;
  }
  if (option[4] == '+') return true;
  if (option[4] == '-') return false;
  return std::nullopt;
}

void takeHeapSize(std::string_view value, BaseSettings& settings) {
  const std::optional<std::uint64_t> size = parseSize(value);
  if (!size) {
    // An unreadable size leaves the heap unknown, so the whole outcome is doubtful.
    settings.doubtful = true;
  } else {
    // Each heap option replaces the last one's verdict: -Xmx64g then -Xmx1g leaves largeHeap
    // false. 40000m is 41943040000 bytes, above 32212254720, so it is large.
    settings.largeHeap = *size >= kLargeHeap;
  }
}

constexpr std::string_view kDoubtfulPrefixes[] = {
    "-XX:ObjectAlignmentInBytes=", "-XX:Flags=", "-XX:VMOptionsFile=", "-XX:SharedArchiveFile=",
    "-XX:ArchiveClassesAtExit=",   "-XX:SharedBaseAddress="};

// The checks are independent rather than else-if, so -XX:SharedArchiveFile= also reaches the
// doubtful prefixes; unknown options change nothing.
void takeOption(std::string_view option, BaseSettings& settings) {
  if (option == kSharingOff) settings.sharing = false;
  if (option == "-Xshare:auto" || option == "-Xshare:on") settings.sharing = true;
  if (auto on = booleanFlag(option, "UseSharedSpaces")) settings.sharing = *on;
  if (auto on = booleanFlag(option, "UseCompressedClassPointers")) {
    settings.compressedClassPointers = *on;
  }
  if (auto on = booleanFlag(option, "UseCompressedOops")) settings.compressedOops = *on;
  if (auto on = booleanFlag(option, "UseZGC")) settings.zgc = *on;
  if (auto on = booleanFlag(option, "UseCompactObjectHeaders")) settings.compactHeaders = *on;
  if (option.starts_with("-Xmx")) takeHeapSize(option.substr(4), settings);
  if (option.starts_with("-XX:MaxHeapSize=")) takeHeapSize(option.substr(16), settings);
  for (std::string_view prefix : kDoubtfulPrefixes) {
    if (option.starts_with(prefix)) settings.doubtful = true;
  }
}

// The JVM splits these variables at white space.
void takeEnvironment(std::string_view text, BaseSettings& settings) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    if (end > i) {
      const std::string_view option = text.substr(i, end - i);
      // Quoted options are joined by the JVM in ways not followed here.
      if (option.find_first_of("'\"") != std::string_view::npos) settings.doubtful = true;
      takeOption(option, settings);
    }
    i = end;
  }
}

}  // namespace

std::vector<std::u16string> neededBaseArchives(const std::vector<std::string>& options,
                                               const EnvironmentOptions& environment) {
  // JAVA_TOOL_OPTIONS, then the list, then _JAVA_OPTIONS: this order makes the last setting win.
  BaseSettings settings;
  takeEnvironment(environment.before, settings);
  for (const std::string& option : options) takeOption(option, settings);
  takeEnvironment(environment.after, settings);
  if (!settings.sharing || !settings.compressedClassPointers || settings.doubtful) return {};
  const std::u16string headers = settings.compactHeaders ? u"_coh" : u"";
  const std::u16string withOops = u"classes" + headers + u".jsa";
  const std::u16string withoutOops = u"classes_nocoops" + headers + u".jsa";
  // compressedOops compares equal to false only when a flag turned it off; unset does not match.
  if (settings.zgc || settings.compressedOops == false) return {withoutOops};
  // Even with the flag on, a heap too large for them turns them off.
  if (!settings.largeHeap) return {withOops};
  // With compressed oops unknown under a large heap, both are named: -Xmx64g alone gives
  // classes.jsa and classes_nocoops.jsa.
  return {withOops, withoutOops};
}

bool passesAutoArchiveLine(const JreRelease& jre) { return !jre.openJ9 && jre.atLeast(19); }

bool namesArchiveForAutoArchiveLine(const std::vector<std::string>& options) {
  return std::any_of(options.begin(), options.end(), [](const std::string& option) {
    // Only -XX:SharedArchiveFile= counts; -XX:ArchiveClassesAtExit= gives the line no archive to
    // map.
    return option.starts_with(kOwnArchivePrefixes[0]);
  });
}

ClassDataWay classDataWay(const std::vector<std::string>& options, const JreRelease& jre) {
  // The line must be a whole option: "-XX:+AutoCreateSharedArchive " with a trailing space is not
  // asked.
  if (std::find(options.begin(), options.end(), kAutoArchiveLine) == options.end()) {
    return ClassDataWay::kNotAsked;
  }
  // Checked before the runtime, so -Xshare:off on HotSpot 17 is the maker's own rather than
  // launcher-kept.
  if (std::any_of(options.begin(), options.end(), namesOwnSetting)) return ClassDataWay::kMakersOwn;
  if (jre.openJ9 || !jre.atLeast(13)) return ClassDataWay::kUnsupported;
  // For a runtime that usesAotCache accepts, namesOwnAotSetting alone decides between the maker's
  // own setting and the AOT cache.
  if (usesAotCache(jre)) {
    return namesOwnAotSetting(options) ? ClassDataWay::kMakersOwn : ClassDataWay::kAotCache;
  }
  // 13 to 18 reach here as launcher-kept; 19 and later as JVM-kept.
  return jre.atLeast(19) ? ClassDataWay::kJvmKeeps : ClassDataWay::kLauncherKeeps;
}

std::u16string archiveName(const ArchiveInputs& inputs) {
  NameHash installation;
  installation.add(inputs.installFolder);
  // A copy, so the run hash starts from the installation state and covers the folder too.
  NameHash run = installation;
  run.add(inputs.jvmLibrary, inputs.stamps);
  // Without stamps the base archive is left out entirely, path and all.
  if (inputs.stamps) run.add(inputs.baseArchive, true);
  // The count goes in first, so dropping or reordering an entry changes the hash.
  run.add(inputs.classPath.size());
  for (const FileStamp& entry : inputs.classPath) run.add(entry, inputs.stamps);
  // Options count only with stamps; a JVM-kept archive is named by paths alone.
  if (inputs.stamps) {
    run.add(inputs.options.size());
    for (const std::string& option : inputs.options) run.add(std::string_view(option));
  }
  return hex(installation.value()) + u"-" + hex(run.value()) + std::u16string(kArchiveSuffix);
}

std::u16string writingName(std::u16string_view archive, std::uint32_t processId) {
  std::u16string name(archive);
  name += u'.';
  // to_string gives only ASCII digits, so widening each char is exact: pid 42 gives
  // "<archive>.42.tmp".
  for (const char c : std::to_string(processId)) name += static_cast<char16_t>(c);
  name += kWritingSuffix;
  return name;
}

std::vector<std::u16string> filesToTidy(const std::vector<CacheEntry>& entries,
                                        std::u16string_view kept, std::int64_t now) {
  std::vector<std::u16string> names;
  // The first hash and its '-', 17 units; an archive starting with them belongs to the same
  // installation.
  const std::u16string_view installation = kept.substr(0, kHashDigits + 1);  // with the '-'
  for (const CacheEntry& entry : entries) {
    const bool olderArchive =
        isArchiveName(entry.name) && entry.name != kept && entry.name.starts_with(installation);
    // Strictly older than kLeftOverAge: one written a day ago is kept, one a second older is
    // removed, whatever its installation.
    const bool leftOver = isWritingName(entry.name) && now - entry.written > kLeftOverAge;
    if (olderArchive || leftOver) names.push_back(entry.name);
  }
  return names;
}

}  // namespace lumora
