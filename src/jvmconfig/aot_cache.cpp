/*
 * Decides which launcher-kept class-data file names belong to the AOT cache scheme, and which
 * options already set class data sharing up. Kept names are "<16 hex>-<16 hex>" followed by .aot,
 * .aotconf or .jsa; a writer's unfinished file adds ".<digits>.tmp" to such a name. keptSuffix is
 * the shared parser: aotFilesToTidy uses it for older files and, through isWriterFile, for
 * left-overs, and isAssemblyFileOf uses it to check the cache name. The name builders keep the
 * first 2 × 16 + 1 code units of archiveName's result.
 */
#include "jvmconfig/aot_cache.h"

#include <algorithm>
#include <optional>

namespace lumora {
namespace {

constexpr std::size_t kHashDigits = 16;
constexpr std::u16string_view kCacheSuffix = u".aot";
constexpr std::u16string_view kConfigurationSuffix = u".aotconf";
constexpr std::u16string_view kTmpSuffix = u".tmp";
constexpr std::u16string_view kKeptSuffixes[] = {kCacheSuffix, kConfigurationSuffix, u".jsa"};

constexpr std::string_view kOwnPrefixes[] = {
    "-Xshare:",       "-XX:SharedArchiveFile=",   "-XX:ArchiveClassesAtExit=",
    "-XX:AOT",        "-XX:+AOT",                 "-XX:-AOT",
    "-XX:SharedClassListFile=", "-XX:DumpLoadedClassList="};
// Matched as substrings anywhere in the environment text, which is not split into options, so
// "ClassList" covers both class-list options.
constexpr std::string_view kOwnInEnvironment[] = {"-Xshare:", "SharedArchiveFile",
                                                  "ArchiveClassesAtExit", "AOT", "ClassList"};

// Only lowercase hex counts, and only exactly 16 digits: "0123456789ABCDEF" is rejected.
bool isHex(std::u16string_view text) {
  return text.size() == kHashDigits && std::all_of(text.begin(), text.end(), [](char16_t c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
         });
}

// The suffix of a kept file's name "<hash>-<hash><suffix>", or nothing for another name.
std::optional<std::u16string_view> keptSuffix(std::u16string_view name) {
  // The first check keeps the substr calls within the name: at least 33 code units, or 16 + 1 +
  // 16.
  if (name.size() < 2 * kHashDigits + 1 || !isHex(name.substr(0, kHashDigits)) ||
      name[kHashDigits] != u'-' || !isHex(name.substr(kHashDigits + 1, kHashDigits))) {
    return std::nullopt;
  }
  // The suffix must equal a known one exactly: "<hash>-<hash>.aot.42.tmp" leaves ".aot.42.tmp" and
  // is rejected here.
  const std::u16string_view suffix = name.substr(2 * kHashDigits + 1);
  for (std::u16string_view known : kKeptSuffixes) {
    if (suffix == known) return known;
  }
  return std::nullopt;
}

bool allDigits(std::u16string_view text) {
  // An empty text is rejected, so "cache..tmp" is not a writer's file.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Whether `name` is "<kept name>.<digits>.tmp": a file a writer has not finished.
bool isWriterFile(std::u16string_view name) {
  if (!name.ends_with(kTmpSuffix)) return false;
  const std::u16string_view stem = name.substr(0, name.size() - kTmpSuffix.size());
  // The last dot is taken, so that "<name>.aot.43.tmp" splits into "<name>.aot" and "43".
  const std::size_t dot = stem.rfind(u'.');
  return dot != std::u16string_view::npos && allDigits(stem.substr(dot + 1)) &&
         keptSuffix(stem.substr(0, dot)).has_value();
}

}  // namespace

// Any OpenJ9 runtime is excluded whatever its release.
bool usesAotCache(const JreRelease& jre) { return !jre.openJ9 && jre.atLeast(25); }

bool namesOwnAotSetting(const std::vector<std::string>& options) {
  // A prefix test: "-XX:AOT" catches -XX:AOTMode= and -XX:AOTCacheOutput=.
  return std::any_of(options.begin(), options.end(), [](const std::string& option) {
    return std::any_of(std::begin(kOwnPrefixes), std::end(kOwnPrefixes),
                       [&](std::string_view prefix) { return option.starts_with(prefix); });
  });
}

bool environmentNamesOwnAotSetting(std::string_view options) {
  return std::any_of(std::begin(kOwnInEnvironment), std::end(kOwnInEnvironment),
                     [&](std::string_view part) { return options.find(part) != options.npos; });
}

std::u16string aotCacheName(ArchiveInputs inputs) {
  // Stamps are forced on, so that a caller's inputs.stamps = false still gives a name that changes
  // with the files' sizes and write times.
  inputs.stamps = true;
  const std::u16string archive = archiveName(inputs);
  return archive.substr(0, 2 * kHashDigits + 1) + std::u16string(kCacheSuffix);
}

std::u16string aotConfigurationName(std::u16string_view cacheName) {
  std::u16string name(cacheName.substr(0, 2 * kHashDigits + 1));
  name += kConfigurationSuffix;
  return name;
}

std::vector<std::u16string> aotFilesToTidy(const std::vector<CacheEntry>& entries,
                                           std::u16string_view keptCache, std::int64_t now) {
  std::vector<std::u16string> names;
  // The first 17 code units, such as "0123456789abcdef-", are shared by every file of one
  // installation.
  const std::u16string_view installation = keptCache.substr(0, kHashDigits + 1);  // with the '-'
  for (const CacheEntry& entry : entries) {
    // The kept cache's own .aotconf differs from keptCache by name, so it counts as older and is
    // removed.
    const bool older = keptSuffix(entry.name) && entry.name != keptCache &&
                       entry.name.starts_with(installation);
    // Left-overs are matched across all installations; one written exactly kLeftOverAge ago is
    // still kept.
    const bool leftOver = isWriterFile(entry.name) && now - entry.written > kLeftOverAge;
    if (older || leftOver) names.push_back(entry.name);
  }
  return names;
}

bool isAssemblyFileOf(std::u16string_view name, std::u16string_view cacheName) {
  if (!name.starts_with(cacheName) || !name.ends_with(kTmpSuffix) ||
      name.size() < cacheName.size() + 1 + kTmpSuffix.size() || name[cacheName.size()] != u'.') {
    return false;
  }
  // The digits lie between the dot after cacheName and ".tmp"; a cacheName ending in .aotconf or
  // .jsa never matches.
  return allDigits(name.substr(cacheName.size() + 1,
                               name.size() - cacheName.size() - 1 - kTmpSuffix.size())) &&
         keptSuffix(cacheName) == kCacheSuffix;
}

}  // namespace lumora
