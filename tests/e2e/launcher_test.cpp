/*
 * Gives the end-to-end tests their shared helpers. The box check compares the run's boxes with the
 * expected ones, reading them from standard error or from the shown windows depending on where the
 * run's boxes came from. Both fixtures build a LaunchRequest and hand it to runLauncher with the
 * installation. The logged run also notes the launcher's folder and the clock around the run in
 * start_ for the log checks. The rest turn paths into UTF-8 or argument text and capture a
 * folder's contents.
 */
#include "e2e/launcher_test.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "support/process.h"
#include "support/temp_dir.h"

namespace lumora::testing {
namespace {

// What POSIX writes to standard error for these boxes.
std::string asStandardError(const std::vector<ShownBox>& boxes) {
  std::string text;
  for (const ShownBox& box : boxes) {
    for (std::size_t i = 0; i < box.text.size(); ++i) {
      // At a "\r\n" pair only the '\r' is skipped and the '\n' is kept, so "a\r\nb" becomes
      // "a\nb"; each box then ends with one '\n'.
      if (box.text.compare(i, 2, "\r\n") != 0) text += box.text[i];
    }
    text += '\n';
  }
  return text;
}

}  // namespace

::testing::AssertionResult showedBoxes(const LaunchResult& result,
                                       const std::vector<ShownBox>& expected) {
  switch (result.boxSource) {
    case BoxSource::kStandardError:
      // Icons cannot be compared here: only the exact concatenated text counts.
      if (result.standardError == asStandardError(expected)) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "standard error is \"" << result.standardError << "\", expected \""
             << asStandardError(expected) << "\"";
    case BoxSource::kWindows:
      if (result.boxes == expected) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "the boxes were " << ::testing::PrintToString(result.boxes) << ", expected "
             << ::testing::PrintToString(expected) << "\n"
             << result.diagnostics;
    // Unreadable boxes fall through to the failure after the switch.
    case BoxSource::kUnreadable:
      break;
  }
  return ::testing::AssertionFailure() << "the boxes could not be read";
}

LaunchResult LauncherTest::run(const std::vector<std::u16string>& arguments,
                               const std::filesystem::path& workingDirectory) const {
  LaunchRequest request;
  request.arguments = arguments;
  request.workingDirectory = workingDirectory;
  return runLauncher(install_, request);
}

LaunchResult LoggedLauncherTest::loggedRun(std::vector<std::u16string> arguments,
                                           std::vector<EnvironmentChange> environment) {
  // The log option goes first, ahead of the caller's arguments.
  arguments.insert(arguments.begin(), u"-log:run.log");
  start_.folder = loggedFolder(install_.folder());
  // The two clock readings bracket runLauncher, so the log's time line should lie between
  // notBefore and notAfter.
  start_.notBefore = std::time(nullptr);
  LaunchRequest request;
  request.arguments = std::move(arguments);
  request.environment = std::move(environment);
  LaunchResult result = runLauncher(install_, request);
  start_.notAfter = std::time(nullptr);
  return result;
}

std::string LoggedLauncherTest::log() const { return readBytes(startFolder() / "run.log"); }

bool isWindowsBuild() { return messageBoxesAreWindows(); }

std::string utf8(const std::filesystem::path& path) {
  // The path is copied because make_preferred changes it in place and the parameter is const.
  const std::u8string text = std::filesystem::path(path).make_preferred().u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path testJvmLibrary() {
  return ownExecutableFolder() / (isWindowsBuild() ? "testjvm.dll" : "libtestjvm.so");
}

std::u16string argumentText(const std::filesystem::path& path) {
  return std::filesystem::path(path).make_preferred().u16string();
}

std::vector<std::pair<std::string, std::string>> folderContent(
    const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::error_code error;
  // With the error_code overload, a missing or unreadable folder gives an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::u8string name = entry.path().filename().u8string();
    entries.emplace_back(std::string(name.begin(), name.end()),
                         entry.is_directory() ? "<folder>" : readBytes(entry.path()));
  }
  // Sorting makes the result independent of the order the directory is listed in.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace lumora::testing
