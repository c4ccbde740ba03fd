#include "jvmconfig/class_path.h"

#include "platform/os.h"
#include "platform/path.h"

namespace lumora {
namespace {

// The narrow form of one class path entry, the lib folder joined with `name`: the folder's form
// (made once for all entries) and the name's when both have one; else the whole path's, which
// may be its short form, when the code page can spell only that.
std::optional<std::string> narrowEntry(const std::u16string& libFolder,
                                       const std::optional<std::string>& narrowLibFolder,
                                       const std::u16string& name) {
  if (narrowLibFolder) {
    if (std::optional<std::string> narrowName = os::toNarrow(name)) {
      std::string entry = *narrowLibFolder;
      entry += static_cast<char>(os::kPathSeparator);
      entry += *narrowName;
      return entry;
    }
  }
  std::u16string entry = libFolder;
  entry += os::kPathSeparator;
  entry += name;
  return os::toNarrowPath(entry);
}

// The installation's lib folder and the names of the jars in it; nothing when the paths cannot
// be formed.
struct LibJars {
  std::u16string folder;
  std::vector<std::u16string> names;
};

std::optional<LibJars> findLibJars(const std::u16string& installFolder) {
  std::u16string pattern = installFolder;
  LibJars jars{installFolder, {}};
  if (!pathAppend(pattern, localPath(u"lib\\*.jar")) || !pathAppend(jars.folder, u"lib")) {
    return std::nullopt;
  }
  jars.names = os::findEntries(pattern);
  return jars;
}

}  // namespace

std::optional<std::string> buildClassPathOption(const std::u16string& installFolder) {
  const std::optional<LibJars> jars = findLibJars(installFolder);
  if (!jars) return std::nullopt;
  const std::u16string& libFolder = jars->folder;
  const std::vector<std::u16string>& names = jars->names;
  // Only the entries must be spelled for the JVM: a lib folder without jars gives an empty
  // class path whatever its name.
  const std::optional<std::string> narrowLibFolder = os::toNarrow(libFolder);

  std::string option = "-Djava.class.path=";
  // Room for the longest form the entries usually take (a code unit narrows to at most three
  // bytes), so that a long class path is not copied again and again while it grows.
  const std::size_t folderRoom = narrowLibFolder ? narrowLibFolder->size() : 3 * libFolder.size();
  std::size_t room = option.size();
  for (const std::u16string& name : names) room += folderRoom + 2 + 3 * name.size();
  option.reserve(room);
  bool first = true;
  for (const std::u16string& name : names) {
    // Each entry is the lib folder, one separator and the name, within the path limit.
    if (libFolder.size() + 1 + name.size() >= os::kMaxPath) return std::nullopt;
    std::optional<std::string> entry = narrowEntry(libFolder, narrowLibFolder, name);
    if (!entry) return std::nullopt;
    if (!first) option += os::kClassPathSeparator;
    option += *entry;
    first = false;
  }
  return option;
}

std::vector<std::u16string> classPathEntries(const std::u16string& installFolder) {
  std::optional<LibJars> jars = findLibJars(installFolder);
  if (!jars) return {};
  for (std::u16string& entry : jars->names) {
    std::u16string path = jars->folder;
    if (!pathAppend(path, entry)) return {};
    entry = std::move(path);
  }
  return std::move(jars->names);
}

bool appendClassPathOption(JvmOptionList& list) {
  std::optional<std::u16string> folder = executableFolder();
  if (!folder) return false;
  std::optional<std::string> option = buildClassPathOption(*folder);
  return option && list.append(std::move(*option));
}

}  // namespace lumora
