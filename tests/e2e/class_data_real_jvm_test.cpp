// Class data kept per user, with the machine's own JDK (a HotSpot of 13 to 18, which the launcher
// keeps the archive for): the first run has the archive written and kept in the user's cache,
// the next maps the application's classes from it, and a run that could not keep it ends as it
// would have without the request.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/launcher_test.h"
#include "e2e/real_jvm_fixture.h"
#include "support/installation.h"
#include "support/launcher_run.h"
#include "support/process.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kTestApplication[] = "lumora-testapp.jar";
constexpr char kRequest[] = "-XX:+AutoCreateSharedArchive\n";
constexpr char kMappedMain[] =
    "com.veltra.orbique.singleuser.Main source: shared objects file (top)";

class ClassDataRealJvmTest : public RealJvmLauncherTest {
 protected:
  void SetUp() override {
    RealJvmLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::error_code error;
    fs::create_directory_symlink(fs::path(kJavaHome), install_.privateJre(), error);
    ASSERT_FALSE(error) << error.message();
    fs::create_directories(lib());
    fs::copy_file(ownExecutableFolder() / kTestApplication, lib() / kTestApplication, error);
    ASSERT_FALSE(error) << error.message();
  }

  // jvmoptions.cfg: where the application reports, its mode, and `lines`.
  void writeOptions(std::string_view mode, std::string_view lines) const {
    const std::u8string report = (install_.root() / "java-report.txt").u8string();
    ASSERT_TRUE(install_.writeJvmOptions(
        "-Dlumora.test.report=" + std::string(report.begin(), report.end()) +
        "\n-Dlumora.test.mode=" + std::string(mode) + "\n" + std::string(lines)));
  }

  fs::path lib() const { return install_.folder() / "lib"; }

  fs::path cache() const { return install_.root() / "sandbox" / "user-cache" / "lumora"; }

  // The names of the cache folder's files.
  std::vector<std::string> cached() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(cache(), error)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  LaunchResult runWith(std::vector<EnvironmentChange> environment = {}) const {
    LaunchRequest request;
    request.environment = std::move(environment);
    request.timeLimit = std::chrono::seconds(120);
    return runLauncher(install_, request);
  }

  // A run that has the JVM log where each class came from; whether the application's main class
  // came from the archive.
  bool mapsMain() const {
    const fs::path classLog = install_.root() / "class-load.txt";
    fs::remove(classLog);
    const LaunchResult result =
        runWith({{"JAVA_TOOL_OPTIONS", "-Xlog:class+load=info:file=" + classLog.string()}});
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    return readBytes(classLog).find(kMappedMain) != std::string::npos;
  }
};

bool isArchive(const std::string& name) { return name.ends_with(".jsa"); }

TEST_F(ClassDataRealJvmTest, TheFirstRunKeepsOneArchiveAndTheNextMapsIt) {
  writeOptions("", kRequest);
  const LaunchResult first = loggedRun();
  EXPECT_EQ(first.exitCode, kExitSuccess) << ::testing::PrintToString(first);
  const std::vector<std::string> names = cached();
  ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
  EXPECT_TRUE(isArchive(names[0])) << names[0];
  EXPECT_NE(log().find("Class data archive:\r\n" + (cache() / names[0]).string() + "\r\n"),
            std::string::npos)
      << log();
  EXPECT_TRUE(mapsMain());
  EXPECT_EQ(cached(), names);
}

TEST_F(ClassDataRealJvmTest, AChangedJarGivesANewArchiveInTheOldOnesPlace) {
  writeOptions("", kRequest);
  ASSERT_EQ(runWith().exitCode, kExitSuccess);
  const std::vector<std::string> before = cached();
  ASSERT_EQ(before.size(), 1u);
  const fs::path jar = lib() / kTestApplication;
  fs::last_write_time(jar, fs::last_write_time(jar) + std::chrono::hours(1));

  EXPECT_EQ(runWith().exitCode, kExitSuccess);
  const std::vector<std::string> after = cached();
  ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
  EXPECT_NE(after, before);
  EXPECT_TRUE(isArchive(after[0])) << after[0];
  EXPECT_TRUE(mapsMain());
}

// Each first run writes its own file; the last one renamed wins, and none sees a part of another.
TEST_F(ClassDataRealJvmTest, FirstRunsAtOnceAllSucceed) {
  writeOptions("", kRequest);
  std::vector<std::future<LaunchResult>> runs;
  for (int i = 0; i < 3; ++i) {
    runs.push_back(std::async(std::launch::async, [this] { return runWith(); }));
  }
  for (std::future<LaunchResult>& run : runs) {
    const LaunchResult result = run.get();
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
  }
  const std::vector<std::string> names = cached();
  ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
  EXPECT_TRUE(isArchive(names[0])) << names[0];
  EXPECT_TRUE(mapsMain());
}

// The JVM writes the archive before it calls the exit hook, where it is kept.
TEST_F(ClassDataRealJvmTest, SystemExitKeepsTheArchiveAndTheCode) {
  writeOptions("exit", kRequest);
  const LaunchResult result = runWith();
  EXPECT_EQ(result.exitCode, 7) << ::testing::PrintToString(result);
  const std::vector<std::string> names = cached();
  ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
  EXPECT_TRUE(isArchive(names[0])) << names[0];
}

TEST_F(ClassDataRealJvmTest, WithoutTheRequestOrWithSharingOffNothingIsWritten) {
  for (const std::string_view lines :
       {std::string_view(""), std::string_view("-XX:+AutoCreateSharedArchive\n-Xshare:off\n")}) {
    writeOptions("", lines);
    const LaunchResult result = runWith();
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    EXPECT_TRUE(cached().empty()) << lines << ::testing::PrintToString(cached());
  }
}

// A JVM that cannot write its archive at exit ends the run with 1, whatever the application's
// code; such runs go without class data, and end as they would without the request.
TEST_F(ClassDataRealJvmTest, ARunThatCannotKeepClassDataEndsAsWithoutTheRequest) {
  struct Case {
    const char* name;
    bool cacheIsAFile;
    bool folderOnClassPath;
  };
  static constexpr Case kCases[] = {
      {"cache folder cannot be made", true, false},
      {"a folder on the class path", false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<EnvironmentChange> environment;
    const fs::path cacheFile = install_.root() / "cache-file";
    ASSERT_TRUE(writeFile(cacheFile, "not a folder"));
    if (c.cacheIsAFile) environment.push_back({"XDG_CACHE_HOME", cacheFile.string()});
    const fs::path folderJar = lib() / "classes.jar";
    fs::remove_all(folderJar);
    if (c.folderOnClassPath) {
      ASSERT_TRUE(writeFile(folderJar / "a" / "A.class", "cafe"));
    }
    for (const std::string_view mode : {"", "exit"}) {
      writeOptions(mode, "");
      const LaunchResult without = runWith(environment);
      writeOptions(mode, kRequest);
      const LaunchResult with = runWith(environment);
      EXPECT_EQ(with.exitCode, without.exitCode) << mode << ::testing::PrintToString(with);
      EXPECT_EQ(with.exitCode, mode.empty() ? kExitSuccess : 7) << mode;
    }
    EXPECT_TRUE(cached().empty()) << ::testing::PrintToString(cached());
  }
}

TEST_F(ClassDataRealJvmTest, TheLogNamesAFolderThatCannotKeepClassData) {
  writeOptions("", kRequest);
  const fs::path cacheFile = install_.root() / "cache-file";
  ASSERT_TRUE(writeFile(cacheFile, "not a folder"));
  fs::create_directories(startFolder());
  LaunchRequest request;
  request.arguments = {u"-log:run.log"};
  request.environment = {{"XDG_CACHE_HOME", (cacheFile / "sub").string()}};
  const LaunchResult result = runLauncher(install_, request);
  EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
  EXPECT_NE(log().find("Unable to keep class data in:\r\n" +
                       (cacheFile / "sub" / "lumora").string() + "\r\n"),
            std::string::npos)
      << log();
}

// A step of the seam that fails leaves the run as it would be without the request: the folder
// that cannot take a file is named in the log; a rename that fails keeps nothing, and the
// writer's file is removed.
TEST_F(ClassDataRealJvmTest, AFailingStepLeavesTheRunAsWithoutTheRequest) {
  struct Case {
    const char* call;
    const char* logged;
  };
  static constexpr Case kCases[] = {
      {"canCreateFileIn", "Unable to keep class data in:\r\n"},
      {"moveFileReplacing", "Class data archive:\r\n"},
  };
  writeOptions("", kRequest);
  fs::create_directories(startFolder());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    LaunchRequest request;
    request.arguments = {u"-log:run.log"};
    request.environment = {{"LUMORA_FAIL_OS_CALL", c.call}};
    const LaunchResult result = runLauncher(install_, request);
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    EXPECT_NE(log().find(c.logged + cache().string()), std::string::npos) << log();
    EXPECT_TRUE(cached().empty()) << ::testing::PrintToString(cached());
  }
}

}  // namespace
}  // namespace lumora::testing
