#include "jre/aot_cache_files.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "jre/cache_file_check.h"
#include "jre/class_data_archive.h"
#include "jvmconfig/aot_cache.h"
#include "jvmconfig/archive_header.h"
#include "jvmconfig/class_data.h"
#include "jvmconfig/jvm_options.h"
#include "log/diagnostic_log.h"
#include "platform/os.h"
#include "platform/path.h"

namespace lumora {
namespace {

constexpr std::u16string_view kArchiveLabel = u"Class data archive:\n";
constexpr std::u16string_view kRecordingLabel = u"Class data recording:\n";
constexpr std::u16string_view kAssemblingLabel = u"Class data assembling:\n";
constexpr std::u16string_view kUnableLabel = u"Unable to keep class data in:\n";
constexpr std::u16string_view kNoCacheFolder = u"(no user cache folder)";
constexpr std::string_view kRecordedLine = "AOTConfiguration recorded: ";

// The JVM the launcher created read neither; the assembly's `java` would: options of the java
// command, and a class path that would stand beside the run's own.
const std::vector<std::string_view> kDroppedVariables = {"JDK_JAVA_OPTIONS", "CLASSPATH"};
// Option texts the JVM reads from the environment, for the launcher's JVM as for the assembly.
constexpr const char* kEnvironmentOptions[] = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS"};

// A configuration that the created JVM records at exit under a name of this process's own, and
// the assembly to start from it.
struct Recording {
  std::u16string writing;        // full path
  std::u16string configuration;  // full path
  std::u16string java;
  std::vector<std::u16string> assembly;
};

std::mutex recordingLock;
std::optional<Recording> recording;
std::atomic<bool> recordingActive{false};

std::u16string joined(const std::u16string& folder, std::u16string_view name) {
  std::u16string path = folder;
  path += os::kPathSeparator;
  path += name;
  return path;
}

// Removes the installation's older files and left-overs of writers that died.
void tidy(const std::u16string& folder, const std::u16string& keptCache) {
  const std::optional<std::int64_t> now = os::secondsSinceEpoch();
  if (!now) return;
  std::vector<CacheEntry> entries;
  for (std::u16string_view suffix : {u"*.aot", u"*.aotconf", u"*.jsa", u"*.tmp"}) {
    for (std::u16string& name : os::findEntries(joined(folder, suffix))) {
      const std::optional<std::int64_t> written = os::fileWriteTime(joined(folder, name));
      if (written) entries.push_back({std::move(name), *written});
    }
  }
  for (const std::u16string& name : aotFilesToTidy(entries, keptCache, *now)) {
    os::removeFile(joined(folder, name));
  }
}

// Whether a whole cache is at `cache`; a damaged one is removed, so that it is made again.
bool hasWholeCache(const std::u16string& cache) {
  if (!os::isRegularFile(cache)) return false;
  if (isWholeClassDataFile(cache, kStaticArchiveMagic)) return true;
  os::removeFile(cache);
  return false;
}

// Gives a whole file of an assembly of `cacheName` the cache's name, once it has reached the
// disk (the JVM that wrote it does not flush it); true when it did.
bool takeAssembledCache(const std::u16string& folder, const std::u16string& cacheName) {
  for (const std::u16string& name : os::findEntries(joined(folder, u"*.tmp"))) {
    const std::u16string path = joined(folder, name);
    if (isAssemblyFileOf(name, cacheName) && isWholeClassDataFile(path, kStaticArchiveMagic) &&
        os::flushFileToDisk(path) && os::moveFileReplacing(path, joined(folder, cacheName))) {
      return true;
    }
  }
  return false;
}

// Whether the configuration at `path` was recorded so lately that its assembly may still run.
bool mayStillAssemble(const std::u16string& path) {
  const std::optional<std::int64_t> written = os::fileWriteTime(path);
  const std::optional<std::int64_t> now = os::secondsSinceEpoch();
  return written && now && *now - *written < kAssemblyWindow && *written - *now < kAssemblyWindow;
}

bool environmentSetsClassDataUp() {
  for (const char* name : kEnvironmentOptions) {
    const std::optional<std::string> text = os::environmentText(name);
    if (text && environmentNamesOwnAotSetting(*text)) return true;
  }
  return false;
}

// The runtime's background java, beside the JVM library's folder's parent's parent (the JRE
// folder of bin\server\jvm.dll and of lib/server/libjvm.so).
std::optional<std::u16string> backgroundJava(const std::u16string& library) {
  std::u16string path = library;
  if (!pathRemoveFileSpec(path) || !pathRemoveFileSpec(path) || !pathRemoveFileSpec(path) ||
      !pathAppend(path, os::kBackgroundJava) || !os::isRegularFile(path)) {
    return std::nullopt;
  }
  return path;
}

// Where a run keeps its files, with the names of this run's.
struct Places {
  std::u16string folder;
  std::string narrowFolder;  // as the JVM spells it, with the separator after it
  std::u16string cacheName;
  std::u16string configurationName;
  std::u16string writingConfiguration;
  std::u16string writingCache;
};

std::optional<Places> placesFor(const std::vector<std::string>& texts,
                                const std::u16string& library) {
  const std::optional<std::u16string> folder = os::userCacheFolder();
  // The folder must take a new file; the JVM tells of one it cannot write.
  const bool usable = folder && os::makeFolders(*folder) && os::canCreateFileIn(*folder);
  const std::optional<ArchiveInputs> inputs =
      usable ? archiveInputs(ClassDataWay::kAotCache, texts, library) : std::nullopt;
  const std::optional<std::string> narrowFolder = inputs ? os::toNarrowPath(*folder) : std::nullopt;
  if (!narrowFolder) {
    logLabelledValue(kUnableLabel, folder.value_or(std::u16string(kNoCacheFolder)));
    return std::nullopt;
  }
  Places places;
  places.folder = *folder;
  places.narrowFolder = *narrowFolder + static_cast<char>(os::kPathSeparator);
  places.cacheName = aotCacheName(*inputs);
  places.configurationName = aotConfigurationName(places.cacheName);
  places.writingConfiguration = writingName(places.configurationName, os::currentProcessId());
  places.writingCache = writingName(places.cacheName, os::currentProcessId());
  // The longest path, the configuration's writer's, within the path limit.
  if (folder->size() + 1 + places.writingConfiguration.size() >= os::kMaxPath) {
    logLabelledValue(kUnableLabel, *folder);
    return std::nullopt;
  }
  return places;
}

// The names are ASCII: their narrow form is the same text.
std::string ascii(std::u16string_view name) { return std::string(name.begin(), name.end()); }

// The assembly's arguments: the run's options but the token and the class-data line, then the
// configuration to read and the file to write.
std::vector<std::u16string> assemblyArguments(const std::vector<std::string>& texts,
                                              const Places& places) {
  std::vector<std::u16string> arguments;
  for (const std::string& text : texts) {
    if (text != kAutoArchiveLine && !text.starts_with(kTokenOptionPrefix)) {
      arguments.push_back(os::fromNarrow(text));
    }
  }
  const std::u16string folder = os::fromNarrow(places.narrowFolder);
  arguments.push_back(u"-XX:AOTMode=create");
  arguments.push_back(u"-XX:AOTConfiguration=" + folder + places.configurationName);
  arguments.push_back(u"-XX:AOTCache=" + folder + places.writingCache);
  return arguments;
}

// Has this run record the configuration, when the folder has room for it and the cache.
std::vector<std::string> recordOptions(const std::vector<std::string>& texts,
                                       const Places& places, const std::u16string& library) {
  const std::optional<std::u16string> java = backgroundJava(library);
  if (!java || !hasRoomFor(places.folder, kAotRoomNeeded)) {
    logLabelledValue(kUnableLabel, places.folder);
    return {};
  }
  const std::u16string writing = joined(places.folder, places.writingConfiguration);
  os::removeFile(writing);  // a left-over of an earlier process of this number
  {
    std::lock_guard<std::mutex> lock(recordingLock);
    recording = Recording{writing, joined(places.folder, places.configurationName), *java,
                          assemblyArguments(texts, places)};
    recordingActive.store(true);
  }
  logLabelledValue(kRecordingLabel, writing);
  return {"-XX:AOTMode=record",
          "-XX:AOTConfiguration=" + places.narrowFolder + ascii(places.writingConfiguration)};
}

}  // namespace

std::vector<std::string> aotCacheOptions(const std::vector<std::string>& texts,
                                         const std::u16string& library) {
  if (environmentSetsClassDataUp()) return {};
  const std::optional<Places> places = placesFor(texts, library);
  if (!places) return {};
  const std::u16string cache = joined(places->folder, places->cacheName);
  if (hasWholeCache(cache) || takeAssembledCache(places->folder, places->cacheName)) {
    logLabelledValue(kArchiveLabel, cache);
    tidy(places->folder, places->cacheName);
    return {"-XX:AOTCache=" + places->narrowFolder + ascii(places->cacheName)};
  }
  const std::u16string configuration = joined(places->folder, places->configurationName);
  if (os::isRegularFile(configuration)) {
    if (mayStillAssemble(configuration)) {
      logLabelledValue(kAssemblingLabel, cache);
      return {};
    }
    os::removeFile(configuration);  // its assembly ended without a cache: record again
  }
  return recordOptions(texts, *places, library);
}

void keepRecordedAotConfiguration() {
  std::optional<Recording> done;
  {
    std::lock_guard<std::mutex> lock(recordingLock);
    done.swap(recording);
    recordingActive.store(false);
  }
  if (!done) return;
  // The JVM writes the configuration whole before it returns from DestroyJavaVM or calls the
  // exit hook; a run killed on the way leaves a file that is not.
  if (!isWholeClassDataFile(done->writing, kAotConfigurationMagic) ||
      !os::moveFileReplacing(done->writing, done->configuration)) {
    os::removeFile(done->writing);
    return;
  }
  // When it cannot be started, the next runs go without until the configuration is old enough
  // to be recorded again.
  os::startBackgroundProcess(done->java, done->assembly, kDroppedVariables);
}

void forgetAotRecording() {
  std::optional<Recording> dropped;
  {
    std::lock_guard<std::mutex> lock(recordingLock);
    dropped.swap(recording);
    recordingActive.store(false);
  }
  if (dropped) os::removeFile(dropped->writing);
}

bool aotRecordingActive() noexcept { return recordingActive.load(); }

bool takeAotRecordedLine(std::string_view text) noexcept {
  if (!recordingActive.load()) return false;
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos || !text.substr(start).starts_with(kRecordedLine)) {
    return false;
  }
  try {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    DiagnosticLog::write(os::fromNarrow(text.substr(start)) + u"\n");
  } catch (...) {
    // The line is lost to the log; it never reaches the console.
  }
  return true;
}

}  // namespace lumora
