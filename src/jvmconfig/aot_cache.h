// The ahead-of-time cache of HotSpot 25 and later: the rules, apart from the files. For such a
// runtime the class-data line asks for an AOT cache instead of a dynamic archive: a first run
// records what the application loads (-XX:AOTMode=record), a background process of the
// runtime's own `java` assembles the cache from that record (-XX:AOTMode=create), and the
// next runs map it (-XX:AOTCache=).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jre/jre_release.h"
#include "jvmconfig/class_data.h"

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

// The options that keep the JVM's own messages about the cache off the user's screen: it tells
// of a cache it cannot map, and of the classes a recording skips, on standard output.
inline constexpr std::string_view kAotQuietOption = "-Xlog:aot*=off,cds*=off";

// "<installation>-<run>.aot", the cache's name: the inputs of archiveName, with the sizes and
// write times of the files.
std::u16string aotCacheName(ArchiveInputs inputs);

// "<installation>-<run>.aotconf": the recorded configuration the cache is assembled from.
std::u16string aotConfigurationName(std::u16string_view cacheName);

// What a file of the JVM's is meant to hold.
enum class AotFileKind { kCache, kConfiguration };

// The bytes of a file's start that aotFileIsWhole reads.
inline constexpr std::size_t kAotHeaderBytes = 24 + 5 * 96;

// Whether a file of `fileSize` bytes that starts with `header` (its first bytes, at most
// kAotHeaderBytes) is a whole file of that kind. HotSpot 25 writes the header last, in one
// write: a file with a header of the right magic number and every region it describes within
// the file is complete. A header of another layout version is taken at its magic number and
// its own size.
bool aotFileIsWhole(std::string_view header, std::uint64_t fileSize, AotFileKind kind);

// How long after the configuration was recorded its assembly may still be running: until then a
// run without a cache neither records again nor starts another assembly.
inline constexpr std::int64_t kAssemblyWindow = 10 * 60;

// The room a recording needs on the cache's file system: the configuration and the cache, each
// of some tens of megabytes for a Swing application, several times that for a large one.
inline constexpr std::uint64_t kAotRoomNeeded = 512ULL * 1024 * 1024;

// The files to remove once `keptCache` is the installation's cache: the installation's other
// caches, configurations and dynamic archives, the kept cache's own configuration (no longer
// needed), and left-overs of writers of any installation that have not finished for a day.
// Files of other names are never touched.
std::vector<std::u16string> aotFilesToTidy(const std::vector<CacheEntry>& entries,
                                           std::u16string_view keptCache, std::int64_t now);

// Whether `name` is "<cacheName>.<digits>.tmp", an assembly's file for that cache.
bool isAssemblyFileOf(std::u16string_view name, std::u16string_view cacheName);

}  // namespace lumora
