// The ahead-of-time cache of HotSpot 25 and later: the rules, apart from the files. For such a
// runtime the class-data line asks for an AOT cache instead of a dynamic archive: a first run
// records what the application loads (-XX:AOTMode=record), a background process of the
// runtime's own `java` assembles the cache from that record (-XX:AOTMode=create), and the
// next runs map it (-XX:AOTCache=).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jvmconfig/class_data.h"
#include "jvmconfig/jre_release.h"

namespace lumora {

// Whether the runtime is one whose class-data line gives an AOT cache: HotSpot 25 or later.
bool usesAotCache(const JreRelease& jre);

// Whether the options set class data sharing up themselves in a way an AOT cache cannot go with:
// the JVM refuses -XX:AOTCache and -XX:AOTConfiguration beside any -Xshare: option,
// -XX:SharedArchiveFile and the class-list options, and the maker's own AOT options win.
bool namesOwnAotSetting(const std::vector<std::string>& options);

// Whether a text of options the JVM reads from the environment (JAVA_TOOL_OPTIONS,
// _JAVA_OPTIONS) holds one of those settings: the JVM would then refuse the cache's options.
bool environmentNamesOwnAotSetting(std::string_view options);

// The option that keeps the JVM's own messages about the cache off the user's screen (it tells
// of a cache it cannot map, and of the classes a recording skips, on standard output). It goes
// before the option lines, so that the maker's own -Xlog:aot lines win.
inline constexpr std::string_view kAotQuietOption = "-Xlog:aot*=off,cds*=off";

// "<installation>-<run>.aot", the cache's name: the inputs of archiveName, with the sizes and
// write times of the files.
std::u16string aotCacheName(ArchiveInputs inputs);

// "<installation>-<run>.aotconf": the recorded configuration the cache is assembled from.
std::u16string aotConfigurationName(std::u16string_view cacheName);

// The first four bytes (little-endian) of a recorded configuration; a cache starts as a static
// archive (kStaticArchiveMagic). Both have the archives' header and region table, so that
// isWholeArchive checks them.
inline constexpr std::uint32_t kAotConfigurationMagic = 0xcafea07c;

// How long after the configuration was recorded its assembly may still be running: until then a
// run without a cache neither records again nor starts another assembly.
inline constexpr std::int64_t kAssemblyWindow = 10 * 60;

// The room a recording needs on the cache's file system: the configuration and the cache, 27 MB
// and 30 MB for a Swing application, 9 MB and 10 MB for a small one (Temurin 25.0.3); 256 MiB
// leaves room for an application four times the Swing one's size.
inline constexpr std::uint64_t kAotRoomNeeded = 256ULL << 20;

// The files to remove once `keptCache` is the installation's cache: the installation's other
// caches, configurations and dynamic archives, the kept cache's own configuration (no longer
// needed), and left-overs of writers of any installation that have not finished for a day.
// Files of other names are never touched.
std::vector<std::u16string> aotFilesToTidy(const std::vector<CacheEntry>& entries,
                                           std::u16string_view keptCache, std::int64_t now);

// Whether `name` is "<cacheName>.<digits>.tmp", an assembly's file for that cache.
bool isAssemblyFileOf(std::u16string_view name, std::u16string_view cacheName);

}  // namespace lumora
