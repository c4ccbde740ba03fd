#include "jre/class_data_archive.h"

#include <mutex>
#include <optional>
#include <vector>

#include "jre/aot_cache_files.h"
#include "jvmconfig/class_data.h"
#include "jvmconfig/class_path.h"
#include "jvmconfig/jvm_options.h"
#include "platform/os.h"
#include "platform/path.h"
#include "shell/diagnostic_log.h"

namespace lumora {
namespace {

constexpr std::u16string_view kArchiveLabel = u"Class data archive:\n";
constexpr std::u16string_view kUnableLabel = u"Unable to keep class data in:\n";

// An archive that the created JVM writes at exit under a name of this process's own.
struct Writer {
  std::u16string folder;
  std::u16string writing;  // full path
  std::u16string archive;  // full path
  std::u16string name;     // the archive's name
};

std::mutex writerLock;
std::optional<Writer> writer;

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

// The option that maps the archive or has it written, for a run that keeps class data.
std::optional<std::string> classDataOption(ClassDataWay way, const std::vector<std::string>& texts,
                                           const std::u16string& library) {
  const std::optional<std::u16string> folder = os::userCacheFolder();
  // The folder must take a new file: a JVM that cannot write its archive at exit ends the run
  // with a failure, whatever the application's own exit code.
  const bool usable = folder && os::makeFolders(*folder) && os::canCreateFileIn(*folder);
  const std::optional<ArchiveInputs> inputs =
      usable ? archiveInputs(way, texts, library) : std::nullopt;
  // The JVM must be able to spell the path (Windows: the folder's short form if need be).
  const std::optional<std::string> narrowFolder = inputs ? os::toNarrowPath(*folder) : std::nullopt;
  const std::u16string name = inputs ? archiveName(*inputs) : std::u16string();
  const std::u16string writing = writingName(name, os::currentProcessId());
  // The names are ASCII; only a failing conversion gives them no narrow form.
  const std::optional<std::string> narrowName = os::toNarrow(name);
  const std::optional<std::string> narrowWriting = os::toNarrow(writing);
  // The longest path, the writer's, within the path limit.
  const bool fits = folder && folder->size() + 1 + writing.size() < os::kMaxPath;
  if (!narrowFolder || !narrowName || !narrowWriting || !fits) {
    logLabelledValue(kUnableLabel, folder.value_or(u""));
    return std::nullopt;
  }
  const std::string separator(1, static_cast<char>(os::kPathSeparator));
  const std::u16string archive = joined(*folder, name);
  logLabelledValue(kArchiveLabel, archive);
  if (way == ClassDataWay::kJvmKeeps) {
    tidy(*folder, name);
    return "-XX:SharedArchiveFile=" + *narrowFolder + separator + *narrowName;
  }
  if (os::isRegularFile(archive)) {
    return "-XX:SharedArchiveFile=" + *narrowFolder + separator + *narrowName;
  }
  os::removeFile(joined(*folder, writing));  // a left-over of an earlier process of this number
  {
    std::lock_guard<std::mutex> lock(writerLock);
    writer = Writer{*folder, joined(*folder, writing), archive, name};
  }
  return "-XX:ArchiveClassesAtExit=" + *narrowFolder + separator + *narrowWriting;
}

}  // namespace

bool withClassDataOptions(const JvmOptionList& options, const std::u16string& library,
                          const JreRelease& jre, JvmOptionList& out) {
  const std::vector<std::string> texts = optionTexts(options);
  const ClassDataWay way = classDataWay(texts, jre);
  if (way == ClassDataWay::kNotAsked) return false;
  forgetClassDataWriter();  // an earlier candidate's

  bool made = true;
  const std::vector<std::string>& all = options.options();
  const std::vector<void*>& infos = options.extraInfos();
  // An AOT run goes without the line: the JVM refuses it without an archive named.
  const bool passLine = passesAutoArchiveLine(jre) && way != ClassDataWay::kAotCache;
  for (std::size_t i = 0; i < all.size() && infos[i] == nullptr; ++i) {
    if (all[i] != kAutoArchiveLine || passLine) made = made && out.append(all[i]);
  }
  if (way == ClassDataWay::kAotCache) {
    for (std::string& option : aotCacheOptions(texts, library)) {
      made = made && out.append(std::move(option));
    }
  } else if (way == ClassDataWay::kJvmKeeps || way == ClassDataWay::kLauncherKeeps) {
    if (std::optional<std::string> option = classDataOption(way, texts, library)) {
      made = made && out.append(std::move(*option));
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (infos[i] != nullptr) made = made && out.append(all[i], infos[i]);
  }
  if (!made) forgetClassDataWriter();
  return made;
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
  if (os::isRegularFile(done->writing) && os::moveFileReplacing(done->writing, done->archive)) {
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
  }
  if (dropped) os::removeFile(dropped->writing);
}

}  // namespace lumora
