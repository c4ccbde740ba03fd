// The splash screen through the test JVM and the stand-in splash-screen library
// (tests/testjvm/testsplash.cpp), on every target: what the launcher calls, in which order, with
// which path, and that a splash that cannot be shown never stops the run. (The real JDK's tests
// show the image on a display and the application seeing it.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/launcher_test.h"
#include "support/installation.h"
#include "support/launcher_run.h"
#include "support/process.h"
#include "testjvm/report.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::string>;

constexpr char kShown[] = "Splash image:\r\n";
constexpr char kUnable[] = "Unable to show splash image:\r\n";

class SplashTest : public LoggedLauncherTest {
 protected:
  // The launcher's own view of its folder: links resolved on Linux, as /proc/self/exe gives it.
  fs::path launcherFolder() const {
    return isWindowsBuild() ? install_.folder() : fs::canonical(install_.folder());
  }
  fs::path image() const { return launcherFolder() / "art" / "splash.png"; }

  // A JRE at `jre` with the test JVM and, unless told otherwise, the stand-in splash library.
  static void layOutJre(const fs::path& jre, bool withSplashLibrary = true) {
    ASSERT_TRUE(Installation::installJvm(testJvmLibrary(), jre, JvmFlavour::kClient));
    if (withSplashLibrary) placeBuilt(isWindowsBuild() ? "splashscreen.dll" : "libsplashscreen.so", jre);
  }
  // Copies a library built beside this program to where `jre` keeps its splash library.
  static void placeBuilt(const char* library, const fs::path& jre) {
    fs::create_directories(splashLibrary(jre).parent_path());
    fs::copy_file(ownExecutableFolder() / library, splashLibrary(jre),
                  fs::copy_options::overwrite_existing);
  }
  static fs::path splashLibrary(const fs::path& jre) {
    return isWindowsBuild() ? jre / "bin" / "splashscreen.dll" : jre / "lib" / "libsplashscreen.so";
  }
  static Records jvmReport(const fs::path& jre) {
    return testjvm::readReport(Installation::jvmLibraryPath(jre, JvmFlavour::kClient).parent_path() /
                               testjvm::kReportFileName);
  }
  static Records splashReport(const fs::path& jre) {
    return testjvm::readReport(splashLibrary(jre).parent_path() / testjvm::kReportFileName);
  }

  void writeImage(const fs::path& path) const { ASSERT_TRUE(writeFile(path, "not decoded")); }

  // Runs with the image's line among others; the run must end well whatever became of the splash.
  std::string runWithSplash(const std::string& line = "-splash:" + utf8(fs::path("art") / "splash.png")) {
    EXPECT_TRUE(install_.writeJvmOptions("-Da=1\n" + line + "\n-Db=2\n"));
    const LaunchResult result = loggedRun();
    EXPECT_TRUE(result.finished) << ::testing::PrintToString(result);
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    return log();
  }

  // What the launcher asks of the library for an image that loads as `loaded`.
  static std::string callsFor(const fs::path& image, const fs::path& loaded, bool scaled) {
    const std::string asked = testjvm::escapeBytes(utf8(image));
    std::string calls = "SplashInit;SplashGetScaledImgNameMaxPstfixLen " + asked +
                        ";SplashGetScaledImageName null " + asked + " " +
                        std::to_string(utf8(image).size() + 8) + ";";
    if (scaled) calls += "SplashSetScaleFactor 200%;";
    calls += "SplashLoadFile " + testjvm::escapeBytes(utf8(loaded)) + ";SplashSetFileJarName " +
             asked + " null";
    return calls;
  }

  // The last call the library had; "detach" comes when the process ends, whatever it did.
  static std::string lastCall(Records records) {
    while (!records.empty() && records.back() == "detach") records.pop_back();
    return records.empty() ? "" : records.back();
  }

  static std::vector<std::string> options(const Records& report) {
    std::vector<std::string> found;
    for (const std::string& record : report) {
      if (record.starts_with("option ")) found.push_back(record.substr(7));
    }
    return found;
  }

  static bool contains(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
  }
};

// Init, the image by its full path, then the JVM: the calls were all made when the JVM was asked
// for, and the line never reached it.
TEST_F(SplashTest, TheImageIsShownBeforeTheJvmIsCreated) {
  layOutJre(install_.privateJre());
  writeImage(image());
  const std::string log = runWithSplash();
  EXPECT_TRUE(contains(log, kShown + utf8(image()) + "\r\n")) << log;

  const Records report = jvmReport(install_.privateJre());
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[1], "splash-calls " + callsFor(image(), image(), false));
  const std::vector<std::string> given = options(report);
  const auto first = std::find(given.begin(), given.end(), "-Da=1");
  ASSERT_NE(first, given.end());
  ASSERT_NE(first + 1, given.end());
  EXPECT_EQ(first[1], "-Db=2");
  for (const std::string& option : given) {
    EXPECT_FALSE(option.starts_with("-splash")) << option;
  }
  // Handed over to the JVM, never closed.
  const Records calls = splashReport(install_.privateJre());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SplashClose"), 0);
}

// The image made for the display's scale is loaded, the scale set first; the splash still names
// the image asked for. An absolute path is taken as it stands.
TEST_F(SplashTest, AScaledImageBesideTheImageIsLoadedWithItsScale) {
  layOutJre(install_.privateJre());
  const fs::path elsewhere = install_.makeFolder(u"pictures") / "splash.png";
  const fs::path scaled = install_.makeFolder(u"pictures") / "splash@2x.png";
  writeImage(elsewhere);
  writeImage(scaled);
  const fs::path asked = isWindowsBuild() ? elsewhere : fs::canonical(elsewhere);
  const std::string log = runWithSplash("-splash:" + utf8(asked));
  EXPECT_TRUE(contains(log, kShown + utf8(asked) + "\r\n")) << log;
  const Records report = jvmReport(install_.privateJre());
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[1], "splash-calls " + callsFor(asked, asked.parent_path() / "splash@2x.png", true));
}

// None of these stops the run: the JVM is created and main runs, without a splash.
enum class Library { kStandIn, kNone, kNotALibrary, kWithoutTheFunctions };
struct Unshown {
  const char* name;
  bool imageThere;
  Library library;
};

class UnshownSplashTest : public SplashTest, public ::testing::WithParamInterface<Unshown> {};

TEST_P(UnshownSplashTest, LeavesTheRunAsItWas) {
  const Unshown& c = GetParam();
  const fs::path jre = install_.privateJre();
  layOutJre(jre, c.library == Library::kStandIn);
  if (c.library == Library::kNotALibrary) {
    ASSERT_TRUE(writeFile(splashLibrary(jre), "MZ and nothing more"));
  }
  if (c.library == Library::kWithoutTheFunctions) {
    placeBuilt(isWindowsBuild() ? "notjvm.dll" : "libnotjvm.so", jre);
  }
  if (c.imageThere) writeImage(image());
  const std::string log = runWithSplash();
  EXPECT_TRUE(contains(log, kUnable + utf8(image()) + "\r\nJVM Created successfully.\r\n")) << log;
  EXPECT_FALSE(contains(log, kShown)) << log;
  const Records report = jvmReport(jre);
  EXPECT_NE(std::find(report.begin(), report.end(), "create-result 0"), report.end());
  if (c.library == Library::kStandIn) {
    EXPECT_EQ(lastCall(splashReport(jre)), "SplashClose") << "closed before the JVM was asked for";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnshownSplashTest,
    ::testing::Values(Unshown{"MissingImage", false, Library::kStandIn},
                      Unshown{"NoLibrary", true, Library::kNone},
                      Unshown{"AFileThatIsNoLibrary", true, Library::kNotALibrary},
                      Unshown{"ALibraryWithoutTheFunctions", true, Library::kWithoutTheFunctions}),
    [](const ::testing::TestParamInfo<Unshown>& info) { return std::string(info.param.name); });

// A JVM that is not created takes its splash away before the next candidate shows its own.
TEST_F(SplashTest, AFailedCreationClosesTheSplashBeforeTheNextCandidate) {
  layOutJre(install_.privateJre());
  ASSERT_TRUE(Installation::writeTestJvmConfig(
      Installation::jvmLibraryPath(install_.privateJre(), JvmFlavour::kClient), "create=refuse\n"));
  const fs::path second = install_.makeFolder(u"second-jre");
  layOutJre(second);
  ASSERT_TRUE(install_.writeJrePath(utf8(second) + "\n"));
  writeImage(image());
  const std::string log = runWithSplash();

  EXPECT_EQ(lastCall(splashReport(install_.privateJre())), "SplashClose");
  const Records report = jvmReport(second);
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[1], "splash-calls " + callsFor(image(), image(), false));
  const std::string shown = kShown + utf8(image()) + "\r\n";
  const std::size_t once = log.find(shown);
  EXPECT_NE(once, std::string::npos) << log;
  EXPECT_NE(log.find(shown, once + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace lumora::testing
