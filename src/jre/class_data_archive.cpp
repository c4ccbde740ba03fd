#include "jre/class_data_archive.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "jre/aot_cache_files.h"
#include "jre/cache_file_check.h"
#include "jvmconfig/aot_cache.h"
#include "jvmconfig/archive_header.h"
#include "jvmconfig/class_data.h"
#include "jvmconfig/class_path.h"
#include "jvmconfig/jvm_options.h"
#include "log/diagnostic_log.h"
#include "platform/os.h"
#include "platform/path.h"

namespace lumora {
namespace {

constexpr std::u16string_view kArchiveLabel = u"Class data archive:\n";
constexpr std::u16string_view kUnableLabel = u"Unable to keep class data in:\n";
// Said after kUnableLabel when there is no cache folder to name (POSIX: neither XDG_CACHE_HOME
// nor HOME is an absolute path).
constexpr std::u16string_view kNoCacheFolder = u"(no user cache folder)";

// An archive that the created JVM writes at exit under a name of this process's own.
struct Writer {
  std::u16string folder;
  std::u16string writing;  // full path
  std::u16string archive;  // full path
  std::u16string name;     // the archive's name
};

std::mutex writerLock;
std::optional<Writer> writer;
// Where the JVM that may write class data at exit writes it; nothing when none may.
std::optional<std::u16string> writingFolder;

std::vector<std::string> optionTexts(const JvmOptionList& options) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < options.options().size(); ++i) {
    if (options.extraInfos()[i] == nullptr) texts.push_back(options.options()[i]);
  }
  return texts;
}

FileStamp stampOf(const std::u16string& path) {
  FileStamp stamp{path};
  if (std::optional<os::FileIdentity> identity = os::fileIdentity(path)) {
    stamp.size = identity->size;
    stamp.written = identity->changed;
  }
  return stamp;
}

std::u16string joined(const std::u16string& folder, std::u16string_view name) {
  std::u16string path = folder;
  path += os::kPathSeparator;
  path += name;
  return path;
}

// Removes the installation's other archives and left-overs of writers that died.
void tidy(const std::u16string& folder, const std::u16string& kept) {
  const std::optional<std::int64_t> now = os::secondsSinceEpoch();
  if (!now) return;
  std::vector<CacheEntry> entries;
  for (std::u16string_view suffix : {u"*.jsa", u"*.tmp"}) {
    for (std::u16string& name : os::findEntries(joined(folder, suffix))) {
      const std::optional<std::int64_t> written = os::fileWriteTime(joined(folder, name));
      if (written) entries.push_back({std::move(name), *written});
    }
  }
  for (const std::u16string& name : filesToTidy(entries, kept, *now)) {
    os::removeFile(joined(folder, name));
  }
}

}  // namespace

std::optional<ArchiveInputs> archiveInputs(ClassDataWay way, const std::vector<std::string>& texts,
                                           const std::u16string& library) {
  ArchiveInputs inputs;
  inputs.installFolder = executableFolder().value_or(u"");
  inputs.jvmLibrary = stampOf(library);
  std::u16string baseArchive = library;
  if (pathRemoveFileSpec(baseArchive) && pathAppend(baseArchive, u"classes.jsa")) {
    inputs.baseArchive = stampOf(baseArchive);
  }
  inputs.stamps = way == ClassDataWay::kLauncherKeeps;
  for (const std::u16string& entry : classPathEntries(inputs.installFolder)) {
    if (!os::isRegularFile(entry)) return std::nullopt;
    inputs.classPath.push_back(stampOf(entry));
  }
  // The token differs from run to run and says nothing of the classes.
  for (const std::string& text : texts) {
    if (!text.starts_with(kTokenOptionPrefix)) inputs.options.push_back(text);
  }
  return inputs;
}

namespace {

// The JVM's base archive that these options need is beside its library.
bool hasBaseArchive(const std::vector<std::string>& texts, const std::u16string& library) {
  const EnvironmentOptions environment{os::environmentText("JAVA_TOOL_OPTIONS").value_or(""),
                                       os::environmentText("_JAVA_OPTIONS").value_or("")};
  const std::vector<std::u16string> names = neededBaseArchives(texts, environment);
  std::u16string folder = library;
  if (names.empty() || !pathRemoveFileSpec(folder)) return false;
  return std::all_of(names.begin(), names.end(), [&](const std::u16string& name) {
    return os::isRegularFile(joined(folder, name));
  });
}

// What a run that asks for class data does in the cache, decided before anything in it changes.
struct ClassDataPlan {
  enum class Step {
    kWithout,   // the run goes without class data
    kMap,       // the JVM maps the whole archive that is there, and writes nothing
    kWrite,     // 13 to 18: the JVM writes a new archive at exit, which the launcher keeps
    kJvmKeeps,  // 19 and later: the JVM maps the archive, or writes it at exit when it cannot
  };
  Step step = Step::kWithout;
  std::optional<std::u16string> folder;
  std::u16string name;     // the archive's
  std::u16string writing;  // the name of the writer's file
  // How the JVM spells the folder (Windows: its short form if need be) and the names.
  std::string narrowFolder;
  std::string narrowName;
  std::string narrowWriting;
  bool damaged = false;  // a file at the archive's name that is not a whole archive
};

// Which files and options a run that asks for class data gets. Makes the cache folder when it
// is missing, and changes nothing else.
ClassDataPlan planClassData(ClassDataWay way, const std::vector<std::string>& texts,
                            const std::u16string& library) {
  ClassDataPlan plan;
  plan.folder = os::userCacheFolder();
  // A JVM that cannot load its base archive refuses to write one of its own (13 to 18: the
  // creation fails) or warns; a JVM that cannot write its archive at exit ends the run with a
  // failure, whatever the application's own exit code: so the folder must take a new file.
  if (!plan.folder || !hasBaseArchive(texts, library) || !os::makeFolders(*plan.folder) ||
      !os::canCreateFileIn(*plan.folder)) {
    return plan;
  }
  const std::optional<ArchiveInputs> inputs = archiveInputs(way, texts, library);
  const std::optional<std::string> narrowFolder =
      inputs ? os::toNarrowPath(*plan.folder) : std::nullopt;
  if (!narrowFolder) return plan;
  plan.name = archiveName(*inputs);
  plan.writing = writingName(plan.name, os::currentProcessId());
  // The names are ASCII; only a failing conversion gives them no narrow form.
  const std::optional<std::string> narrowName = os::toNarrow(plan.name);
  const std::optional<std::string> narrowWriting = os::toNarrow(plan.writing);
  // The longest path, the writer's, within the path limit.
  const bool fits = plan.folder->size() + 1 + plan.writing.size() < os::kMaxPath;
  if (!narrowName || !narrowWriting || !fits) return plan;
  plan.narrowFolder = *narrowFolder;
  plan.narrowName = *narrowName;
  plan.narrowWriting = *narrowWriting;

  const std::u16string archive = joined(*plan.folder, plan.name);
  const bool whole = isWholeClassDataFile(archive, kDynamicArchiveMagic);
  plan.damaged = !whole && os::fileIdentity(archive).has_value();
  const bool room = hasRoomFor(*plan.folder, kClassDataRoom);
  if (way == ClassDataWay::kJvmKeeps) {
    plan.step = room ? ClassDataPlan::Step::kJvmKeeps
                     : (whole ? ClassDataPlan::Step::kMap : ClassDataPlan::Step::kWithout);
  } else {
    plan.step = whole ? ClassDataPlan::Step::kMap
                      : (room ? ClassDataPlan::Step::kWrite : ClassDataPlan::Step::kWithout);
  }
  return plan;
}

// Readies the cache as `plan` says and logs it: the class-data option for the JVM, nothing when
// the run goes without.
std::optional<std::string> carryOut(const ClassDataPlan& plan, ClassDataWay way) {
  const std::u16string archive = plan.folder ? joined(*plan.folder, plan.name) : std::u16string();
  // Never mapped: the JVM would crash on a file cut short, or warn and run without class data;
  // once it is gone, a new archive is written in its place.
  if (plan.damaged) os::removeFile(archive);
  if (plan.step == ClassDataPlan::Step::kWithout) {
    logLabelledValue(kUnableLabel, plan.folder.value_or(std::u16string(kNoCacheFolder)));
    return std::nullopt;
  }
  logLabelledValue(kArchiveLabel, archive);
  const std::string separator(1, static_cast<char>(os::kPathSeparator));
  if (way == ClassDataWay::kJvmKeeps) tidy(*plan.folder, plan.name);
  if (plan.step == ClassDataPlan::Step::kWrite) {
    // A left-over of an earlier process of this number.
    os::removeFile(joined(*plan.folder, plan.writing));
    std::lock_guard<std::mutex> lock(writerLock);
    writer = Writer{*plan.folder, joined(*plan.folder, plan.writing), archive, plan.name};
    writingFolder = plan.folder;
    return "-XX:ArchiveClassesAtExit=" + plan.narrowFolder + separator + plan.narrowWriting;
  }
  if (plan.step == ClassDataPlan::Step::kJvmKeeps) {
    std::lock_guard<std::mutex> lock(writerLock);
    writingFolder = plan.folder;
  }
  return "-XX:SharedArchiveFile=" + plan.narrowFolder + separator + plan.narrowName;
}

}  // namespace

ClassDataOptions withClassDataOptions(const JvmOptionList& options, const std::u16string& library,
                                      const JreRelease& jre, JvmOptionList& out) {
  const std::vector<std::string> texts = optionTexts(options);
  const ClassDataWay way = classDataWay(texts, jre);
  if (way == ClassDataWay::kNotAsked) return ClassDataOptions::kNotAsked;
  forgetClassDataWriter();  // an earlier candidate's

  std::optional<std::string> classDataOption;
  bool jvmKeeps = false;
  if (way == ClassDataWay::kJvmKeeps || way == ClassDataWay::kLauncherKeeps) {
    const ClassDataPlan plan = planClassData(way, texts, library);
    jvmKeeps = plan.step == ClassDataPlan::Step::kJvmKeeps;
    classDataOption = carryOut(plan, way);
  }
  std::vector<std::string> aotOptions;
  if (way == ClassDataWay::kAotCache) aotOptions = aotCacheOptions(texts, library);
  // The line goes to a JVM that keeps the archive itself, or for which the maker's own lines name
  // one; any other refuses to start on it (before 19: unknown; later: without an archive named).
  const bool passLine =
      passesAutoArchiveLine(jre) &&
      (jvmKeeps || (way == ClassDataWay::kMakersOwn && namesArchiveForAutoArchiveLine(texts)));

  bool made = !classDataOption || out.append(std::string(kQuietClassDataOption));
  made = made && (aotOptions.empty() || out.append(std::string(kAotQuietOption)));
  const std::vector<std::string>& all = options.options();
  const std::vector<void*>& infos = options.extraInfos();
  for (std::size_t i = 0; i < all.size() && infos[i] == nullptr; ++i) {
    if (all[i] != kAutoArchiveLine || passLine) made = made && out.append(all[i]);
  }
  if (classDataOption) made = made && out.append(std::move(*classDataOption));
  for (std::string& option : aotOptions) made = made && out.append(std::move(option));
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (infos[i] != nullptr) made = made && out.append(all[i], infos[i]);
  }
  if (made) return ClassDataOptions::kMade;
  forgetClassDataWriter();
  return ClassDataOptions::kOutOfMemory;
}

void readyClassDataFolder() {
  std::optional<std::u16string> folder;
  {
    std::lock_guard<std::mutex> lock(writerLock);
    folder = writingFolder;
  }
  if (folder) os::makeFolders(*folder);
}

void keepWrittenClassData() {
  keepRecordedAotConfiguration();
  std::optional<Writer> done;
  {
    std::lock_guard<std::mutex> lock(writerLock);
    done.swap(writer);
  }
  if (!done) return;
  // Only a file the JVM finished is renamed: it writes the archive whole before it returns from
  // DestroyJavaVM or calls the exit hook. Several first runs each write their own file; the last
  // rename wins.
  // It reaches the disk before its name does, so that a power loss leaves no name for a file
  // cut short.
  if (isWholeClassDataFile(done->writing, kDynamicArchiveMagic) &&
      os::flushFileToDisk(done->writing) && os::moveFileReplacing(done->writing, done->archive)) {
    tidy(done->folder, done->name);
  } else {
    os::removeFile(done->writing);
  }
}

void forgetClassDataWriter() {
  forgetAotRecording();
  std::optional<Writer> dropped;
  {
    std::lock_guard<std::mutex> lock(writerLock);
    dropped.swap(writer);
    writingFolder.reset();
  }
  if (dropped) os::removeFile(dropped->writing);
}

}  // namespace lumora
