// The ahead-of-time cache of a runtime of 25 and later, through the test JVM library: the first
// run records the configuration in the user's cache and starts the runtime's background java
// (a stand-in that writes down how it was started) to assemble the cache; a run that finds the
// assembled file maps it. (The real JDK's tests show the cache assembled and mapped.)
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/launcher_test.h"
#include "support/installation.h"
#include "support/launcher_run.h"
#include "support/process.h"
#include "testjvm/report.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kRequest[] = "-XX:+AutoCreateSharedArchive";
constexpr char kQuiet[] = "-Xlog:aot*=off,cds*=off";
constexpr char kConfigurationOption[] = "-XX:AOTConfiguration=";
constexpr char kCacheOption[] = "-XX:AOTCache=";
constexpr char kRecordedLine[] = "AOTConfiguration recorded: ";

std::string fileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash));
}

// A whole cache file as HotSpot 25 lays it out: magic, layout 19, header size, one region.
std::string wholeCache() {
  std::string bytes(4096 + 64, '\0');
  const auto put = [&](std::size_t at, unsigned long long value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  put(0, 0xf00baba2, 4);
  put(8, 19, 4);
  put(12, 984, 4);
  put(24 + 24, 4096, 8);
  put(24 + 40, 64, 8);
  return bytes;
}

class AotCacheTestJvmTest : public LoggedLauncherTest {
 protected:
  void SetUp() override {
    LoggedLauncherTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(
        Installation::installJvm(testJvmLibrary(), install_.privateJre(), JvmFlavour::kClient));
    ASSERT_TRUE(writeFile(install_.privateJre() / "release",
                          "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"25.0.3\"\n"));
    ASSERT_TRUE(install_.addJars({u"app.jar"}));
    ASSERT_TRUE(install_.writeJvmOptions(std::string(kRequest) + "\n-Dlast=1\n"));
  }

  fs::path library() const {
    return Installation::jvmLibraryPath(install_.privateJre(), JvmFlavour::kClient);
  }

  // The stand-in for the runtime's background java, where the launcher looks for it.
  void placeBackgroundJava() const {
    const fs::path built =
        ownExecutableFolder() / (isWindowsBuild() ? "lumora_standin_java.exe" : "lumora_standin_java");
    const fs::path place =
        install_.privateJre() / "bin" / (isWindowsBuild() ? "javaw.exe" : "java");
    fs::create_directories(place.parent_path());
    fs::copy_file(built, place, fs::copy_options::overwrite_existing);
  }

  // A run whose report the test JVM starts afresh.
  LaunchResult freshRun(bool logged = false) {
    fs::remove(library().parent_path() / testjvm::kReportFileName);
    return logged ? loggedRun() : run({});
  }

  fs::path standInReport() const { return install_.privateJre() / "bin" / "standin-report.txt"; }

  // The options the test JVM got in the last run.
  std::vector<std::string> options() const {
    std::vector<std::string> texts;
    for (const std::string& record :
         testjvm::readReport(library().parent_path() / testjvm::kReportFileName)) {
      if (record.starts_with("option ")) {
        texts.push_back(testjvm::unescapeBytes(record.substr(7)).value_or("<unreadable>"));
      }
    }
    return texts;
  }

  static bool has(const std::vector<std::string>& options, std::string_view option) {
    return std::find(options.begin(), options.end(), option) != options.end();
  }

  // The options after the options file's lines, before the hooks.
  std::vector<std::string> added() const {
    const std::vector<std::string> all = options();
    auto last = std::find(all.begin(), all.end(), "-Dlast=1");
    auto hooks = std::find(all.begin(), all.end(), "vfprintf");
    if (last == all.end() || hooks < last) return {"<out of order>"};
    return std::vector<std::string>(last + 1, hooks);
  }

  // The stand-in's report, once it has written it (it runs apart from the launcher).
  std::vector<std::string> awaitStandInReport() const {
    for (int i = 0; i < 300 && !fs::exists(standInReport()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::vector<std::string> lines;
    std::string text = readBytes(standInReport());
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
};

// The first run records; the assembly starts apart, with no console, at low priority, with the
// run's options but the token and the request, then the configuration and its own file. (The
// application ends with System.exit here: the JVM's line then comes while the log is open.)
TEST_F(AotCacheTestJvmTest, TheFirstRunRecordsAndStartsTheAssemblyWithNoConsole) {
  placeBackgroundJava();
  ASSERT_TRUE(writeFile(library().parent_path() / "testjvm.cfg", "main.exit=3\n"));
  const LaunchResult result = freshRun(true);
  EXPECT_EQ(result.exitCode, 3) << ::testing::PrintToString(result);
  ASSERT_TRUE(writeFile(library().parent_path() / "testjvm.cfg", ""));
  EXPECT_FALSE(has(options(), kRequest));
  ASSERT_FALSE(options().empty());
  EXPECT_EQ(options().front(), kQuiet);  // before the lines, so that the maker's own win
  const std::vector<std::string> extra = added();
  ASSERT_EQ(extra.size(), 2u) << ::testing::PrintToString(options());
  EXPECT_EQ(extra[0], "-XX:AOTMode=record");
  ASSERT_TRUE(extra[1].starts_with(kConfigurationOption)) << extra[1];
  const std::string writing = extra[1].substr(sizeof kConfigurationOption - 1);
  const std::string folder = folderOf(writing);
  if (isWindowsBuild()) {
    EXPECT_TRUE(folder.ends_with("\\Lumora")) << writing;
  } else {
    EXPECT_TRUE(folder.ends_with("/user-cache/lumora")) << writing;
  }
  const std::string name = fileName(writing);
  ASSERT_TRUE(name.ends_with(".tmp") && name.find(".aotconf.") == 33) << name;
  const std::string configuration = writing.substr(0, writing.size() - name.size() + 41);
  const std::string cacheName = name.substr(0, 33) + ".aot";

  const std::vector<std::string> report = awaitStandInReport();
  ASSERT_FALSE(report.empty()) << "the assembly did not start";
  std::vector<std::string> arguments;
  for (const std::string& line : report) {
    if (line.starts_with("arg ")) arguments.push_back(line.substr(4));
  }
  std::vector<std::string> expected;
  for (const std::string& option : options()) {
    if (option == "vfprintf") break;
    if (!option.starts_with("-Dkorvex.singleUser.token=") && option != kRequest &&
        option != extra[0] && option != extra[1] && option != kQuiet) {
      expected.push_back(option);
    }
  }
  expected.push_back("-XX:AOTMode=create");
  expected.push_back(kConfigurationOption + configuration);
  ASSERT_EQ(arguments.size(), expected.size() + 1) << ::testing::PrintToString(report);
  EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end() - 1), expected);
  const std::string cacheArgument = arguments.back();
  ASSERT_TRUE(cacheArgument.starts_with(kCacheOption)) << cacheArgument;
  EXPECT_EQ(folderOf(cacheArgument.substr(sizeof kCacheOption - 1)), folder);
  const std::string assemblyFile = fileName(cacheArgument);
  EXPECT_TRUE(assemblyFile.starts_with(cacheName + ".") && assemblyFile.ends_with(".tmp"))
      << assemblyFile;

  EXPECT_NE(std::find(report.begin(), report.end(), "console 0"), report.end())
      << ::testing::PrintToString(report);
  // Windows: Wine reports the normal class for every process, whatever it was started with, so
  // the class (BELOW_NORMAL_PRIORITY_CLASS) is not checked here.
  if (!isWindowsBuild()) {
    for (const char* line : {"terminal 0", "priority 10", "inherited 0"}) {
      EXPECT_NE(std::find(report.begin(), report.end(), line), report.end())
          << line << ::testing::PrintToString(report);
    }
#ifndef _WIN32
    // A session apart from the launcher's, which is the test's.
    EXPECT_EQ(std::find(report.begin(), report.end(), "session " + std::to_string(getsid(0))),
              report.end())
        << ::testing::PrintToString(report);
#endif
  }
  // The configuration took its kept name; the JVM's line went to the log, not to the console.
  EXPECT_TRUE(fs::is_regular_file(fs::u8path(configuration))) << configuration;
  EXPECT_FALSE(fs::exists(fs::u8path(writing))) << writing;
  EXPECT_NE(log().find(std::string(kRecordedLine) + writing + "\r\n"), std::string::npos)
      << log();
  EXPECT_EQ(result.standardOutput.find(kRecordedLine), std::string::npos) << result.standardOutput;
  EXPECT_EQ(result.standardError.find(kRecordedLine), std::string::npos) << result.standardError;

  // Until the assembly's file is whole, runs go without; then it becomes the cache, is mapped,
  // and the configuration goes.
  const LaunchResult waiting = freshRun();
  EXPECT_EQ(waiting.exitCode, kExitSuccess) << ::testing::PrintToString(waiting);
  EXPECT_TRUE(added().empty()) << ::testing::PrintToString(options());
  ASSERT_TRUE(writeFile(fs::u8path(cacheArgument.substr(sizeof kCacheOption - 1)), wholeCache()));
  const LaunchResult mapping = freshRun();
  EXPECT_EQ(mapping.exitCode, kExitSuccess) << ::testing::PrintToString(mapping);
  const std::vector<std::string> mapped = added();
  const std::string cache = folder + (isWindowsBuild() ? "\\" : "/") + cacheName;
  EXPECT_EQ(mapped, (std::vector<std::string>{kCacheOption + cache}));
  EXPECT_EQ(options().front(), kQuiet);
  EXPECT_TRUE(fs::is_regular_file(fs::u8path(cache)));
  EXPECT_FALSE(fs::exists(fs::u8path(configuration)));
}

// Without a background java to assemble the cache, nothing is recorded, and the request, which
// the JVM would refuse alone, stays out.
TEST_F(AotCacheTestJvmTest, WithoutABackgroundJavaNothingIsRecorded) {
  const LaunchResult result = freshRun();
  EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
  EXPECT_FALSE(has(options(), kRequest));
  EXPECT_TRUE(added().empty()) << ::testing::PrintToString(options());
  EXPECT_FALSE(has(options(), kQuiet));
}

}  // namespace
}  // namespace lumora::testing
