// Class data kept per user, with the machine's own JDK (a HotSpot of 13 to 18, which the launcher
// keeps the archive for) and, where the machine has one, a JDK 25 (which keeps its own): the
// first run has the archive written and kept in the user's cache, the next maps the
// application's classes from it, and a run that could not keep it, or that finds a damaged
// archive, ends as it would have without the request and prints nothing more.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <regex>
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
// A JDK that keeps its own archive, beside Debian's JDK 17 on this kind of machine.
constexpr char kLaterJavaHome[] = "/usr/lib/jvm/temurin-25-jdk-amd64";
constexpr char kMappedMain[] =
    "com.veltra.orbique.singleuser.Main source: shared objects file (top)";

// The JVM's own lines without the time since its start ("[0.024s]"), which differs between runs.
std::string untimed(const std::string& output) {
  return std::regex_replace(output, std::regex(R"(\[[0-9]+\.[0-9]+s\])"), "[]");
}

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

  // The installation's runtime becomes the one at `home`, with an empty cache.
  void useRuntime(const fs::path& home) const {
    std::error_code error;
    fs::remove(install_.privateJre(), error);
    fs::remove_all(cache(), error);
    fs::create_directory_symlink(home, install_.privateJre(), error);
    ASSERT_FALSE(error) << error.message();
  }

  // The JDKs to try: the build's own, and the later one where the machine has it.
  static std::vector<fs::path> runtimes() {
    std::vector<fs::path> homes = {fs::path(kJavaHome)};
    if (fs::exists(fs::path(kLaterJavaHome) / "release")) {
      homes.emplace_back(kLaterJavaHome);
    } else {
      std::printf("[ SKIPPED  ] no JDK 25 at %s: only JDK %s is tried\n", kLaterJavaHome,
                  std::string(kJavaHome).c_str());
    }
    return homes;
  }

  // The JDKs that keep a dynamic archive: not the JDK 25, which keeps an AOT cache instead (see
  // aot_cache_real_jvm_test.cpp).
  static std::vector<fs::path> dynamicArchiveRuntimes() { return {fs::path(kJavaHome)}; }

  // The one archive in the cache; empty when there is not exactly one file there.
  fs::path onlyArchive() const {
    const std::vector<std::string> names = cached();
    return names.size() == 1 && names[0].ends_with(".jsa") ? cache() / names[0] : fs::path();
  }

  // Runs without the request and with it (in that order, `lines` added to each), and expects the
  // same exit code and the same output.
  void expectAsWithout(std::string_view mode, std::string_view lines,
                       const std::vector<EnvironmentChange>& environment = {}) const {
    writeOptions(mode, lines);
    const LaunchResult without = runWith(environment);
    writeOptions(mode, std::string(lines) + kRequest);
    const LaunchResult with = runWith(environment);
    EXPECT_TRUE(with.finished) << ::testing::PrintToString(with);
    EXPECT_EQ(with.exitCode, without.exitCode) << ::testing::PrintToString(with);
    EXPECT_EQ(untimed(with.standardOutput), untimed(without.standardOutput));
    EXPECT_EQ(untimed(with.standardError), untimed(without.standardError));
  }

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


// A runtime at `copy` like the one at `home` but without its base archives: every entry linked
// but the JVM library, which is copied (the JVM finds its base archive beside its library's real
// path).
bool copyRuntimeWithoutBase(const fs::path& home, const fs::path& copy) {
  std::error_code error;
  fs::create_directories(copy, error);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home, error)) {
    const fs::path relative = entry.path().lexically_relative(home);
    const fs::path target = copy / relative;
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && !entry.is_symlink()) {
      fs::create_directories(target, error);
    } else if (name == "libjvm.so") {
      fs::copy_file(entry.path(), target, error);
    } else if (!(name.starts_with("classes") && name.ends_with(".jsa"))) {
      fs::create_symlink(entry.path(), target, error);
    }
    if (error) return false;
  }
  return !error;
}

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
      {"flushFileToDisk", "Class data archive:\r\n"},
      {"freeSpaceFor", "Unable to keep class data in:\r\n"},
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

// Whatever lies at the archive's name, the run with the request ends and prints as the run
// without it, the file is never mapped, and the run after maps a good archive again: JDK 17 would
// crash on a file cut short; JDK 25 would run without any class data after a zeroed header.
TEST_F(ClassDataRealJvmTest, ADamagedArchiveIsReplacedWithoutATrace) {
  struct Damage {
    const char* name;
    void (*apply)(const fs::path& archive);
  };
  static constexpr Damage kDamages[] = {
      {"cut to half",
       [](const fs::path& archive) { fs::resize_file(archive, fs::file_size(archive) / 2); }},
      {"emptied", [](const fs::path& archive) { fs::resize_file(archive, 0); }},
      {"zeroed header",
       [](const fs::path& archive) {
         std::string bytes = readBytes(archive);
         std::fill(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 4096), '\0');
         fs::remove(archive);
         ASSERT_TRUE(writeFile(archive, bytes));
       }},
      {"foreign",
       [](const fs::path& archive) {
         fs::remove(archive);
         ASSERT_TRUE(writeFile(archive, std::string(8192, 'x')));
       }},
  };
  for (const fs::path& home : dynamicArchiveRuntimes()) {
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(home.string() + ", " + damage.name);
      useRuntime(home);
      writeOptions("", kRequest);
      ASSERT_EQ(runWith().exitCode, kExitSuccess);
      const fs::path archive = onlyArchive();
      ASSERT_FALSE(archive.empty()) << ::testing::PrintToString(cached());
      fs::permissions(archive, fs::perms::owner_write, fs::perm_options::add);
      damage.apply(archive);
      expectAsWithout("", "");
      EXPECT_EQ(onlyArchive(), archive) << ::testing::PrintToString(cached());
      writeOptions("", kRequest);
      EXPECT_TRUE(mapsMain());
    }
  }
}

// A run whose JVM cannot load its base archive asks for nothing: JDK 17 would refuse to start,
// JDK 25 would warn. A runtime made without it (as jlink makes them: here a copy of the JVM
// library in a runtime that has no classes.jsa), and settings that switch it off, in the option
// lines or in the environment the JVM reads.
TEST_F(ClassDataRealJvmTest, NoBaseArchiveRunsAsWithoutTheRequest) {
  struct Case {
    const char* name;
    bool copiedRuntime;
    const char* lines;
    const char* variable;
    const char* value;
  };
  static constexpr Case kCases[] = {
      {"a runtime without classes.jsa", true, "", nullptr, nullptr},
      {"compressed class pointers off", false, "-XX:-UseCompressedClassPointers\n", nullptr,
       nullptr},
      {"sharing off in JAVA_TOOL_OPTIONS", false, "", "JAVA_TOOL_OPTIONS", "-Xshare:off"},
      {"sharing off in _JAVA_OPTIONS", false, "", "_JAVA_OPTIONS", "-Xshare:off"},
  };
  for (const fs::path& home : dynamicArchiveRuntimes()) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(home.string() + ", " + c.name);
      fs::path runtime = home;
      if (c.copiedRuntime) {
        runtime = install_.root() / "runtime-without-base";
        fs::remove_all(runtime);
        ASSERT_TRUE(copyRuntimeWithoutBase(home, runtime));
      }
      useRuntime(runtime);
      std::vector<EnvironmentChange> environment;
      if (c.variable) environment.push_back({c.variable, c.value});
      for (const std::string_view mode : {"", "exit"}) expectAsWithout(mode, c.lines, environment);
      EXPECT_TRUE(cached().empty()) << ::testing::PrintToString(cached());
    }
  }
}

// Without compressed object pointers the JVM maps the JRE's other base archive, and class data
// is kept as usual.
TEST_F(ClassDataRealJvmTest, WithoutCompressedOopsTheArchiveIsKeptAndMapped) {
  for (const fs::path& home : dynamicArchiveRuntimes()) {
    SCOPED_TRACE(home.string());
    useRuntime(home);
    writeOptions("", std::string("-XX:-UseCompressedOops\n") + kRequest);
    const LaunchResult first = runWith();
    EXPECT_EQ(first.exitCode, kExitSuccess) << ::testing::PrintToString(first);
    EXPECT_EQ(first.standardOutput, "");
    EXPECT_FALSE(onlyArchive().empty()) << ::testing::PrintToString(cached());
    EXPECT_TRUE(mapsMain());
  }
}

// The application removes the cache folder while it runs: the folder is made again before the JVM
// writes its archive as it is destroyed, so the run keeps its exit code.
TEST_F(ClassDataRealJvmTest, ACacheFolderRemovedDuringTheRunIsMadeAgain) {
  for (const fs::path& home : dynamicArchiveRuntimes()) {
    SCOPED_TRACE(home.string());
    useRuntime(home);
    writeOptions("uncache", "-Dlumora.test.cache=" + cache().string() + "\n" + kRequest);
    const LaunchResult result = runWith();
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_FALSE(onlyArchive().empty()) << ::testing::PrintToString(cached());
  }
}

// A cache on a file system with too little room: nothing is written, and the application's exit
// code stands (a JVM that cannot write its archive at exit ends with 1). Needs a small file system
// of its own, which only the superuser can mount.
TEST_F(ClassDataRealJvmTest, AFullDiskIsNotTheApplicationsFailure) {
  const fs::path small = install_.root() / "small";
  fs::create_directories(small);
  const std::string mount = "mount -t tmpfs -o size=1m tmpfs '" + small.string() + "' 2>/dev/null";
  if (geteuid() != 0 || std::system(mount.c_str()) != 0) {
    GTEST_SKIP() << "a small file system cannot be mounted here";
  }
  struct Unmount {
    std::string command;
    ~Unmount() { static_cast<void>(std::system(command.c_str())); }
  } unmount{"umount '" + small.string() + "'"};
  const std::vector<EnvironmentChange> environment = {{"XDG_CACHE_HOME", small.string()}};
  for (const fs::path& home : runtimes()) {
    SCOPED_TRACE(home.string());
    useRuntime(home);
    for (const std::string_view mode : {"", "exit"}) expectAsWithout(mode, "", environment);
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(small / "lumora", error)) << error.message();
  }
}

TEST_F(ClassDataRealJvmTest, WithoutACacheFolderTheLogSaysWhy) {
  writeOptions("", kRequest);
  fs::create_directories(startFolder());
  LaunchRequest request;
  request.arguments = {u"-log:run.log"};
  request.environment = {{"XDG_CACHE_HOME", std::nullopt}, {"HOME", std::nullopt}};
  const LaunchResult result = runLauncher(install_, request);
  EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
  EXPECT_NE(log().find("Unable to keep class data in:\r\n(no user cache folder)\r\n"),
            std::string::npos)
      << log();
}

}  // namespace
}  // namespace lumora::testing
