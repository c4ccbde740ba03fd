// Class data kept per user: the rules, apart from the files. A jvmoptions.cfg line that is exactly
// -XX:+AutoCreateSharedArchive asks the launcher to have the JVM map the application's classes
// from an archive in the user's cache, made by an earlier run. HotSpot 19 and later keep that
// archive themselves; for HotSpot 13 to 18 the launcher has the JVM write it at exit and keeps it
// under a name that changes with everything the archive depends on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jvmconfig/jre_release.h"

namespace lumora {

inline constexpr std::string_view kAutoArchiveLine = "-XX:+AutoCreateSharedArchive";

enum class ClassDataWay {
  kNotAsked,       // no such line: nothing changes
  kMakersOwn,      // the lines name their own archive or turn sharing off: nothing is added
  kJvmKeeps,       // HotSpot 19 and later: the line goes through, the archive is named
  kLauncherKeeps,  // HotSpot 13 to 18: the launcher has the archive written and keeps it
  kAotCache,       // HotSpot 25 and later: an ahead-of-time cache, recorded, assembled apart, mapped
  kUnsupported,    // older, unknown or not HotSpot: nothing is added
};

// What the options (as the run would give them to the JVM) and the runtime ask for.
ClassDataWay classDataWay(const std::vector<std::string>& options, const JreRelease& jre);

// Whether the line itself reaches the JVM: only a JVM of 19 or later knows it (an older one
// refuses to start on an -XX option it does not know).
bool passesAutoArchiveLine(const JreRelease& jre);

// Whether the maker's own lines give the line the archive it needs: a JVM of 19 or later refuses
// to start on it without -XX:SharedArchiveFile, also beside -Xshare:off.
bool namesArchiveForAutoArchiveLine(const std::vector<std::string>& options);

// The options the JVM takes from its environment besides its option list: JAVA_TOOL_OPTIONS,
// read before the list, and _JAVA_OPTIONS, read after it (the last setting of a flag wins).
struct EnvironmentOptions {
  std::string before;
  std::string after;
};

// The JRE's own base archives, files beside the JVM library, one of which the JVM maps under
// these settings; a dynamic archive builds on it, and without it a JVM of 13 to 18 refuses to
// start when asked to write one, and a later one prints warnings. Found with JDK 17 and 25:
// classes.jsa, or classes_nocoops.jsa when compressed object pointers are off (also with ZGC);
// JDK 25 adds "_coh" for compact object headers. Nothing, so that no class data is asked for,
// when class data sharing or compressed class pointers are off, or when a setting makes the
// outcome doubtful (a changed object alignment, options read from a file); both files of a
// pair when the heap may be too large for compressed object pointers.
std::vector<std::u16string> neededBaseArchives(const std::vector<std::string>& options,
                                               const EnvironmentOptions& environment);

// Put before the option file's lines when class data is asked for: the JVM's class-data
// warnings (such as JDK 17's "Skipping ..." for classes it cannot archive) would reach the
// application's standard output. The maker's own -Xlog lines come after it and win.
inline constexpr std::string_view kQuietClassDataOption = "-Xlog:cds*=off";

// A file an archive depends on, as it is now.
struct FileStamp {
  std::u16string path;
  std::uint64_t size = 0;
  std::int64_t written = 0;
};

// What an archive's name is made from.
struct ArchiveInputs {
  std::u16string installFolder;
  FileStamp jvmLibrary;
  // The JRE's own archive beside the library (classes.jsa), on which a dynamic archive builds:
  // a JRE whose archive was made again no longer maps the old dynamic one.
  FileStamp baseArchive;
  std::vector<FileStamp> classPath;
  std::vector<std::string> options;  // the JVM's options, but those that differ from run to run
  // Whether sizes, write times and options count (the launcher keeps the archive) or only the
  // paths (the JVM keeps it and remakes it when they change).
  bool stamps = true;
};

// "<installation>-<run>.jsa": two hashes of 16 lower-case hexadecimal digits, the first of the
// installation folder alone (so that the archives of one installation can be found), the second
// of all the inputs.
std::u16string archiveName(const ArchiveInputs& inputs);

// The name a writer of `archive` gives its file until it is complete: "<archive>.<pid>.tmp".
std::u16string writingName(std::u16string_view archive, std::uint32_t processId);

// A file of the cache folder.
struct CacheEntry {
  std::u16string name;
  std::int64_t written = 0;  // seconds since the epoch
};

// Files written more than this long ago by a writer that has not finished are left-overs.
inline constexpr std::int64_t kLeftOverAge = 24 * 60 * 60;

// The files to remove once `kept` is the installation's archive: the other archives of the
// same installation, and left-over files of unfinished writers of any installation. Files
// of other names are never touched.
std::vector<std::u16string> filesToTidy(const std::vector<CacheEntry>& entries,
                                        std::u16string_view kept, std::int64_t now);

}  // namespace lumora
