// The launcher with the machine's own JDK and the Java test application (lumora-testapp.jar):
// what a real main receives, its threads, its exceptions, and a class path without it. The test
// application writes what it saw to a report, each text as its hexadecimal UTF-16 code units.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/launcher_test.h"
#include "e2e/log_checks.h"
#include "e2e/outside_places.h"
#include "e2e/real_jvm_fixture.h"
#include "support/installation.h"
#include "support/launcher_run.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace lumora::testing {
namespace {

constexpr char kTestApplication[] = "lumora-testapp.jar";
// A valid zip file without entries: its end-of-central-directory record alone.
std::string emptyJar() { return std::string("PK\x05\x06") + std::string(18, '\0'); }

// The test application's report: key=value lines.
using JavaReport = std::map<std::string, std::string>;

JavaReport readJavaReport(const std::filesystem::path& file) {
  JavaReport report;
  std::istringstream lines(readBytes(file));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return report;
}

// A text as the report writes it: its UTF-16 code units, four upper-case hexadecimal digits each.
std::string hex(std::u16string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char16_t unit : text) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
  }
  return out;
}

std::u16string utf16(const std::filesystem::path& path) { return path.u16string(); }

class RealJvmTest : public RealJvmLauncherTest {
 protected:
  void SetUp() override {
    RealJvmLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(std::filesystem::exists(ownExecutableFolder() / kTestApplication))
        << "the Java test application was not built";
  }

  // The installation with the machine's JDK as its jre folder, the test application and an empty
  // jar in lib (unless `withJars` is false), and options that tell the application where to
  // report, an option value beyond ASCII, and the mode.
  ::testing::AssertionResult layOut(std::string_view mode, bool withJars = true) const {
    std::error_code error;
    std::filesystem::create_directory_symlink(std::filesystem::path(kJavaHome), install_.privateJre(), error);
    if (error) return ::testing::AssertionFailure() << "cannot link the JDK: " << error.message();
    if (withJars) {
      if (::testing::AssertionResult made = writeFile(lib() / "extra.jar", emptyJar()); !made) {
        return made;
      }
      std::filesystem::copy_file(ownExecutableFolder() / kTestApplication,
                                 lib() / kTestApplication, error);
      if (error) {
        return ::testing::AssertionFailure() << "cannot copy the application: " << error.message();
      }
    }
    const std::u8string report = reportFile().u8string();
    return install_.writeJvmOptions("-Dlumora.test.report=" +
                                    std::string(report.begin(), report.end()) +
                                    "\n-Dlumora.test.option=caf\xC3\xA9\n"
                                    "-Dlumora.test.mode=" + std::string(mode) + "\n");
  }

  std::filesystem::path lib() const {
    return std::filesystem::canonical(install_.folder()) / "lib";
  }
  std::filesystem::path reportFile() const { return install_.root() / "java-report.txt"; }
};

TEST_F(RealJvmTest, MainGetsTheTokenAndTheFileOnTheMainThread) {
  ASSERT_TRUE(layOut(""));
  const std::u16string file = u"/tmp/caf\u00E9 \u4E2D \U0001F600.lum";
  const LaunchResult result = run({u"-openfile:" + file});
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);

  const JavaReport report = readJavaReport(reportFile());
  EXPECT_EQ(report.count("main"), 1u) << "main did not return";
  EXPECT_EQ(report.count("args") ? report.at("args") : "", "2");
  const std::string token = report.count("arg0") ? report.at("arg0") : "";
  // As code units: the token's 38 ASCII characters.
  static const std::regex kGuid(
      "007B(003[0-9]|004[1-6]){8}002D((003[0-9]|004[1-6]){4}002D){3}(003[0-9]|004[1-6]){12}007D");
  EXPECT_TRUE(std::regex_match(token, kGuid)) << token;
  EXPECT_EQ(report.count("property") ? report.at("property") : "", token);
  EXPECT_EQ(report.count("arg1") ? report.at("arg1") : "", hex(file));
  EXPECT_EQ(report.count("option") ? report.at("option") : "", hex(u"caf\u00E9"));
  // Both jars of lib, in the order of their names.
  EXPECT_EQ(report.count("classpath") ? report.at("classpath") : "",
            hex(utf16(lib() / "extra.jar") + u":" + utf16(lib() / kTestApplication)));
  EXPECT_EQ(report.count("thread") ? report.at("thread") : "", "main");
}

// Each argument arrives whole: blanks and double quotes in a value reach main as they stood.
TEST_F(RealJvmTest, AFileWithQuotesAndBlanksReachesMainWhole) {
  ASSERT_TRUE(layOut(""));
  const std::u16string file = u"My \"draft\" notes.lum";
  const LaunchResult result = run({u"-openfile:" + file, u"\"quoted\" word"});
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
  const JavaReport report = readJavaReport(reportFile());
  EXPECT_EQ(report.count("args") ? report.at("args") : "", "2");
  EXPECT_EQ(report.count("arg1") ? report.at("arg1") : "", hex(file));
}

// The JVM's destruction waits for the application's non-daemon threads, and so does the process.
TEST_F(RealJvmTest, AThreadOfTheApplicationKeepsTheProcessAliveUntilItEnds) {
  ASSERT_TRUE(layOut("thread"));
  const LaunchResult result = run({});
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
  const JavaReport report = readJavaReport(reportFile());
  EXPECT_EQ(report.count("main"), 1u) << "main did not return";
  EXPECT_EQ(report.count("worker") ? report.at("worker") : "", "finished")
      << "the launcher ended before the application's thread";
}

TEST_F(RealJvmTest, AThrowingMainIsLoggedAndDescribed) {
  ASSERT_TRUE(layOut("throw"));
  const LaunchResult result = loggedRun();
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitLaunchFailed);

  std::string afterStart;
  ASSERT_TRUE(logStartsRun(log(), start_, &afterStart));
  EXPECT_TRUE(afterStart.ends_with("Hooray!!!\r\n"
                                   "Java main() ended with an exception.\r\n"
                                   "java.lang.IllegalStateException: thrown on purpose\r\n"))
      << afterStart;
  EXPECT_NE(result.standardError.find("java.lang.IllegalStateException: thrown on purpose"),
            std::string::npos)
      << result.standardError;
  EXPECT_EQ(result.standardError.find(kNoJvmText), std::string::npos) << result.standardError;
  EXPECT_EQ(result.standardError.find("Failed to launch main()."), std::string::npos)
      << result.standardError;
}

TEST_F(RealJvmTest, WithoutTheApplicationsJarMainCannotBeLaunched) {
  ASSERT_TRUE(layOut("", /*withJars=*/false));
  const LaunchResult result = run({});
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitLaunchFailed);
  // The box comes last, after the JVM's description of why the class was not found.
  EXPECT_TRUE(result.standardError.ends_with("Failed to launch main().\n")) << result.standardError;
  EXPECT_FALSE(std::filesystem::exists(reportFile()));
}

TEST_F(RealJvmTest, SystemExitEndsTheProcessWithItsCodeAndIsLogged) {
  ASSERT_TRUE(layOut("exit"));
  const LaunchResult result = loggedRun();
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, 7) << ::testing::PrintToString(result);
  EXPECT_EQ(readJavaReport(reportFile()).count("exit"), 1u);
  std::string afterStart;
  ASSERT_TRUE(logStartsRun(log(), start_, &afterStart));
  EXPECT_TRUE(afterStart.ends_with("Hooray!!!\r\n"
                                   "The JVM ended the process. Exit code:\r\n"
                                   "7\r\n"))
      << afterStart;
  EXPECT_EQ(result.standardError, "");
}

// The user's own options follow the installation's, and HotSpot takes the last -Xmx: the heap's
// limit is the user's. (With the serial collector maxMemory is the limit less one survivor space,
// so it is bounded, not compared exactly.)
TEST_F(RealJvmTest, TheUsersXmxAfterTheInstallationsIsTheOneInForce) {
  ASSERT_TRUE(layOut(""));
  const std::string installation = readBytes(install_.folder() / "jvmoptions.cfg");
  ASSERT_TRUE(install_.writeJvmOptions(installation + "-Xmx64m\n"));
  const PlacedOutside userFile(userDataFolder(install_) / "lumorajvmoptions.cfg");
  constexpr long long kMiB = 1024 * 1024;
  const struct {
    const char* userBytes;  // nullptr: no user's file
    long long atLeast, atMost;
  } cases[] = {
      {nullptr, 32 * kMiB, 64 * kMiB},
      {"-Xmx160m\r\n", 128 * kMiB, 160 * kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userBytes ? c.userBytes : "no user's file");
    std::filesystem::remove(reportFile());
    if (c.userBytes) {
      ASSERT_TRUE(writeFile(userFile.path(), c.userBytes));
    }
    const LaunchResult result = run({});
    ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    const JavaReport report = readJavaReport(reportFile());
    const long long maxMemory =
        report.count("maxmemory") ? std::stoll(report.at("maxmemory")) : -1;
    EXPECT_GE(maxMemory, c.atLeast);
    EXPECT_LE(maxMemory, c.atMost);
  }
}

// The JVM cannot reserve its heap and ends the process from inside its creation.
TEST_F(RealJvmTest, AHeapTooLargeEndsWithTheBoxAndTheJvmsReasonInTheLog) {
  ASSERT_TRUE(layOut(""));
  ASSERT_TRUE(install_.writeJvmOptions("-Xmx100000g\n"));
  const LaunchResult result = loggedRun();
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_NE(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
  EXPECT_EQ(result.standardError, std::string(kNoJvmText) + "\n");
  std::string afterStart;
  ASSERT_TRUE(logStartsRun(log(), start_, &afterStart));
  EXPECT_NE(afterStart.find("Successfully loaded library. Attempting to create JVM.\r\n"
                            "Error occurred during initialization of VM\r\n"
                            "Could not reserve enough space for "),
            std::string::npos)
      << afterStart;
  EXPECT_TRUE(afterStart.ends_with(" object heap\r\n"
                                   "The JVM ended the process while it was being created.\r\n"))
      << afterStart;
}

// A stack too small: the creation fails and returns. jrepath.cfg and JAVA_HOME name the same JDK,
// whose library is then not asked a second time: a real JVM dies of a second creation (an internal
// error, SIGABRT and an hs_err file).
TEST_F(RealJvmTest, AJvmLibraryThatFailedIsNotAskedAgain) {
  const std::u8string home = std::filesystem::path(kJavaHome).u8string();
  ASSERT_TRUE(install_.writeJrePath(std::string(home.begin(), home.end()) + "\n"));
  ASSERT_TRUE(install_.writeJvmOptions("-Xss1k\n"));
  LaunchRequest request;
  request.arguments = {u"-log:run.log"};
  request.environment = {{"JAVA_HOME", std::string(kJavaHome)}};
  start_.folder = loggedFolder(install_.folder());
  start_.notBefore = std::time(nullptr);
  const LaunchResult result = runLauncher(install_, request);
  start_.notAfter = std::time(nullptr);

  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitLaunchFailed) << ::testing::PrintToString(result);
  EXPECT_EQ(result.standardError, std::string(kNoJvmText) + "\n");
  std::string afterStart;
  ASSERT_TRUE(logStartsRun(log(), start_, &afterStart));
  const auto count = [&](std::string_view text) {
    std::size_t found = 0;
    for (std::size_t at = afterStart.find(text); at != std::string::npos;
         at = afterStart.find(text, at + text.size())) {
      ++found;
    }
    return found;
  };
  // The JVM said why once; the public JRE and the per-user step were refused without asking it.
  EXPECT_EQ(count("The Java thread stack size specified is too small"), 1u) << afterStart;
  EXPECT_EQ(count("Unable to create JVM. Unloading library.\r\n"), 3u) << afterStart;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(install_.root())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("hs_err"))
        << "the JVM crashed: " << entry.path();
  }
}

}  // namespace
}  // namespace lumora::testing
