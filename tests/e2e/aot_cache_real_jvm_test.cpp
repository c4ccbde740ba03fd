// The ahead-of-time cache with a real JDK 25 (where the machine has one): the first run records
// and ends without waiting for the assembly, the cache is there within a minute, the next run maps
// the application's classes from it, and a damaged cache or a changed jar gives a new one; no run
// prints anything or ends otherwise than the same run without the request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/launcher_test.h"
#include "e2e/real_jvm_fixture.h"
#include "support/installation.h"
#include "support/launcher_run.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kJava25Home[] = "/usr/lib/jvm/temurin-25-jdk-amd64";
constexpr char kTestApplication[] = "lumora-testapp.jar";
constexpr char kRequest[] = "-XX:+AutoCreateSharedArchive\n";
constexpr char kMappedMain[] = "com.veltra.orbique.singleuser.Main source: shared objects file";
constexpr char kCacheMagic[] = "\xa2\xab\x0b\xf0";

class AotCacheRealJvmTest : public RealJvmLauncherTest {
 protected:
  void SetUp() override {
    RealJvmLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!fs::exists(fs::path(kJava25Home) / "release")) {
      GTEST_SKIP() << "no JDK 25 at " << kJava25Home;
    }
    std::error_code error;
    fs::create_directory_symlink(kJava25Home, install_.privateJre(), error);
    ASSERT_FALSE(error) << error.message();
    fs::create_directories(lib());
    fs::copy_file(ownExecutableFolder() / kTestApplication, lib() / kTestApplication, error);
    ASSERT_FALSE(error) << error.message();
  }

  void writeOptions(std::string_view mode, std::string_view lines) const {
    const std::u8string report = (install_.root() / "java-report.txt").u8string();
    ASSERT_TRUE(install_.writeJvmOptions(
        "-Dlumora.test.report=" + std::string(report.begin(), report.end()) +
        "\n-Dlumora.test.mode=" + std::string(mode) + "\n" + std::string(lines)));
  }

  fs::path lib() const { return install_.folder() / "lib"; }
  fs::path cache() const { return install_.root() / "sandbox" / "user-cache" / "lumora"; }

  std::vector<std::string> cached(std::string_view suffix) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(cache(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(suffix)) names.push_back(name);
    }
    return names;
  }

  LaunchResult runWith(std::vector<EnvironmentChange> environment = {}) const {
    LaunchRequest request;
    request.environment = std::move(environment);
    request.timeLimit = std::chrono::seconds(120);
    return runLauncher(install_, request);
  }

  // Whether a run maps the application's main class from the cache.
  bool mapsMain() const {
    const fs::path classLog = install_.root() / "class-load.txt";
    fs::remove(classLog);
    const LaunchResult result =
        runWith({{"JAVA_TOOL_OPTIONS", "-Xlog:class+load=info:file=" + classLog.string()}});
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    return readBytes(classLog).find(kMappedMain) != std::string::npos;
  }

  // Waits up to a minute for an assembly's file to be whole: its header, written last, is there.
  bool awaitAssembly() const {
    for (int i = 0; i < 600; ++i) {
      for (const std::string& name : cached(".tmp")) {
        if (name.find(".aot.") != std::string::npos &&
            readBytes(cache() / name).starts_with(kCacheMagic)) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The first run with the request: it prints and ends as the run without it, and has not waited
  // for the assembly, whose cache is whole within a minute.
  void recordAndAssemble() const {
    writeOptions("", "");
    const LaunchResult without = runWith();
    writeOptions("", kRequest);
    const LaunchResult first = runWith();
    EXPECT_TRUE(cached(".aot").empty()) << "the run waited for the assembly";
    EXPECT_EQ(first.exitCode, without.exitCode) << ::testing::PrintToString(first);
    EXPECT_EQ(first.standardOutput, without.standardOutput);
    EXPECT_EQ(first.standardError, without.standardError);
    EXPECT_EQ(cached(".aotconf").size(), 1u);
    EXPECT_TRUE(awaitAssembly()) << "no cache within a minute";
  }
};

TEST_F(AotCacheRealJvmTest, TheFirstRunRecordsTheCacheFollowsAndTheNextRunMapsIt) {
  recordAndAssemble();
  EXPECT_TRUE(mapsMain());
  EXPECT_EQ(cached(".aot").size(), 1u);
  EXPECT_TRUE(cached(".aotconf").empty());
}

// A damaged cache (a writer killed midway, a disk that lost its end) is never handed to the JVM,
// which would print about it: the run is as without the request, and the cache is made again.
TEST_F(AotCacheRealJvmTest, ADamagedCacheIsNeverPrintedAboutAndIsMadeAgain) {
  recordAndAssemble();
  ASSERT_TRUE(mapsMain());  // takes the assembled file as the cache
  struct Case {
    const char* name;
    std::string (*damage)(std::uintmax_t size);
  };
  static constexpr Case kCases[] = {
      {"zeroed", [](std::uintmax_t size) { return std::string(size, '\0'); }},
      {"cut to half", nullptr},
      {"emptied", [](std::uintmax_t) { return std::string(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> caches = cached(".aot");
    ASSERT_EQ(caches.size(), 1u);
    const fs::path file = cache() / caches[0];
    if (c.damage != nullptr) {
      ASSERT_TRUE(writeFile(file, c.damage(fs::file_size(file))));
    } else {
      fs::resize_file(file, fs::file_size(file) / 2);
    }
    writeOptions("", "");
    const LaunchResult without = runWith();
    writeOptions("", kRequest);
    const LaunchResult with = runWith();
    EXPECT_EQ(with.exitCode, without.exitCode) << ::testing::PrintToString(with);
    EXPECT_EQ(with.standardOutput, without.standardOutput);
    EXPECT_EQ(with.standardError, without.standardError);
    EXPECT_TRUE(awaitAssembly());
    EXPECT_TRUE(mapsMain());
  }
}

TEST_F(AotCacheRealJvmTest, AChangedJarGivesANewCache) {
  recordAndAssemble();
  ASSERT_TRUE(mapsMain());
  const std::vector<std::string> before = cached(".aot");
  const fs::path jar = lib() / kTestApplication;
  fs::last_write_time(jar, fs::last_write_time(jar) + std::chrono::hours(1));
  EXPECT_FALSE(mapsMain());  // records
  EXPECT_TRUE(awaitAssembly());
  EXPECT_TRUE(mapsMain());
  const std::vector<std::string> after = cached(".aot");
  ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
  EXPECT_NE(after, before);
}

// The JVM records before it calls the exit hook, where the assembly is started; the code stays.
TEST_F(AotCacheRealJvmTest, SystemExitKeepsTheCodeAndTheRecording) {
  writeOptions("exit", kRequest);
  const LaunchResult result = runWith();
  EXPECT_EQ(result.exitCode, 7) << ::testing::PrintToString(result);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(cached(".aotconf").size(), 1u);
  EXPECT_TRUE(awaitAssembly());
}

// The maker's own settings win; the line itself then reaches the JVM only beside an archive named
// for it, as JDK 25 refuses to start on it alone ("requires -XX:SharedArchiveFile").
TEST_F(AotCacheRealJvmTest, TheMakersSharingOffWinsAndTheRunStarts) {
  writeOptions("", "");
  const LaunchResult without = runWith();
  writeOptions("", std::string(kRequest) + "-Xshare:off\n");
  const LaunchResult with = runWith();
  EXPECT_EQ(with.exitCode, kExitSuccess) << ::testing::PrintToString(with);
  EXPECT_EQ(with.standardOutput, without.standardOutput);
  EXPECT_EQ(with.standardError, without.standardError);
  EXPECT_TRUE(cached(".aotconf").empty());
  EXPECT_TRUE(cached(".aot").empty());
}

}  // namespace
}  // namespace lumora::testing
