/*
 * Supports end-to-end tests that touch places outside their temporary folder. The data-folder
 * helpers read the installation's environment on POSIX and the process environment on Windows.
 * PlacedOutside's constructor saves a regular file's bytes, removes the path, and notes the
 * topmost missing ancestor folder; its destructor uses these to undo the test's changes.
 * PublicJreRecord::set either adds JAVA_HOME to its environment list or writes a registry value
 * with reg.exe, remembering the first key it had to create so the destructor deletes only that
 * subtree.
 */
#include "e2e/outside_places.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "e2e/launcher_test.h"
#include "support/temp_dir.h"

namespace lumora::testing {
namespace {

std::filesystem::path windowsVariable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable gives an empty path.
  return value != nullptr ? value : "";
}

// Windows: runs reg.exe (Wine's, in the session's prefix) and gives its exit code; -1 when it
// could not be run.
int runReg(const std::vector<std::u16string>& arguments) {
  const char* systemRoot = std::getenv("SystemRoot");
  ProcessOptions options;
  options.program = std::filesystem::path(systemRoot != nullptr ? systemRoot : "C:\\windows") /
                    "system32" / "reg.exe";
  options.arguments = arguments;
  std::string error;
  std::optional<Process> reg = Process::start(options, &error);
  if (!reg) return -1;
  const ProcessOutcome outcome = reg->wait(std::chrono::seconds(60));
  // A start failure, a run past the 60-second wait, or a run that did not exit all give -1.
  return outcome.exited ? outcome.exitCode : -1;
}

}  // namespace

std::string environmentValue(const Installation& installation, std::string_view name) {
  for (const EnvironmentChange& change : installation.environment()) {
    // Only the first change with this name counts; a change with no value reads as empty.
    if (change.name == name) return change.value.value_or("");
  }
  return {};
}

std::filesystem::path userDataFolder(const Installation& installation) {
  if (!isWindowsBuild()) return environmentValue(installation, "XDG_CONFIG_HOME");
  return windowsVariable("APPDATA");
}

std::filesystem::path machineDataFolder(const Installation& installation) {
  if (!isWindowsBuild()) return environmentValue(installation, "XDG_CONFIG_DIRS");
  return windowsVariable("ProgramData");
}

PlacedOutside::PlacedOutside(std::filesystem::path path) : path_(std::move(path)) {
  if (!path_.is_absolute()) return;
  std::error_code error;
  if (std::filesystem::is_regular_file(path_, error)) before_ = readBytes(path_);
  // Errors go into the error code, so a missing path just leaves the test starting without it.
  std::filesystem::remove_all(path_, error);
  // Walks upward while folders are missing, so the last one kept is the topmost; e.g. for /a/b/c/f
  // with only /a present, firstMadeFolder_ ends as /a/b.
  for (std::filesystem::path folder = path_.parent_path();
       !folder.empty() && folder != folder.root_path() && !std::filesystem::exists(folder, error);
       folder = folder.parent_path()) {
    firstMadeFolder_ = folder;
  }
}

PlacedOutside::~PlacedOutside() {
  if (!path_.is_absolute()) return;
  std::error_code ignored;
  // A test may have taken its permissions away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
  // Removing the topmost missing folder also removes any folders the test made below it.
  if (firstMadeFolder_) std::filesystem::remove_all(*firstMadeFolder_, ignored);
  if (before_) writeFile(path_, *before_);
}

PublicJreRecord::~PublicJreRecord() {
  if (madeKey_) runReg({u"delete", *madeKey_, u"/f"});
}

::testing::AssertionResult PublicJreRecord::set(const std::filesystem::path& folder) {
  if (!isWindowsBuild()) {
    environment_.push_back({"JAVA_HOME", utf8(folder)});
    return ::testing::AssertionSuccess();
  }
  static constexpr std::u16string_view kKeys[] = {
      u"HKLM\\SOFTWARE\\JavaSoft",
      u"HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment",
      u"HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.7",
  };
  for (std::u16string_view key : kKeys) {
    // A nonzero exit from the query means the key is absent. Because the keys go from parent to
    // child, the first absent one is the highest key this test creates.
    if (runReg({u"query", std::u16string(key)}) != 0) {
      madeKey_ = std::u16string(key);  // this key and the ones below it are this test's
      break;
    }
  }
  if (!madeKey_) {
    return ::testing::AssertionFailure() << "the prefix already records a public JRE 1.7";
  }
  // With /f, reg add overwrites an existing value without prompting.
  if (runReg({u"add", std::u16string(kKeys[2]), u"/v", u"JavaHome", u"/t", u"REG_SZ", u"/d",
              folder.u16string(), u"/f"}) != 0) {
    return ::testing::AssertionFailure() << "reg add failed";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace lumora::testing
