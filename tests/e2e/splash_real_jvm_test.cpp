// The splash screen with the machine's own JDK on an Xvfb display of this test suite's own: the
// image shows before the JVM starts, the application finds it as java.awt.SplashScreen, and its
// first frame takes it away. A splash that cannot be shown (no image, no display, a runtime
// without the splash-screen library) leaves the run as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/launcher_test.h"
#include "e2e/real_jvm_fixture.h"
#include "support/installation.h"
#include "support/launcher_run.h"
#include "support/process.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

// A 64 x 32 PNG, one colour.
const std::string kPng(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x40\x00\x00"
    "\x00\x20\x08\x02\x00\x00\x00\x2D\xFF\xE9\xD3\x00\x00\x00\x37\x49\x44\x41\x54\x78\xDA\xED"
    "\xCF\x41\x09\x00\x00\x08\x04\xB0\x8B\x73\xFD\x53\x18\xCB\x0C\x3E\x85\xC1\x0A\x2C\xD3\xBE"
    "\x16\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x81\xAB\x05\x47\xF9\xC0\x79\xAE\x5C\xCD\x1B\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42"
    "\x60\x82",
    112);

constexpr char kTestApplication[] = "lumora-testapp.jar";

// An Xvfb server on a display number of its own, for the whole suite.
class Display {
 public:
  static std::unique_ptr<Display> start() {
    int number = 70;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
      ++number;
    }
    const std::string name = ":" + std::to_string(number);
    for (const char* folder : {"/usr/bin", "/bin"}) {
      const fs::path xvfb = fs::path(folder) / "Xvfb";
      if (!fs::exists(xvfb)) continue;
      ProcessOptions options;
      options.program = xvfb;
      options.arguments = {fromUtf8(name), u"-screen", u"0", u"1024x768x24", u"-nolisten", u"tcp"};
      std::string error;
      std::optional<Process> server = Process::start(options, &error);
      if (!server) return nullptr;
      for (int tries = 0; tries < 100; ++tries) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
          return std::unique_ptr<Display>(new Display(std::move(*server), name));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return nullptr;
    }
    return nullptr;
  }

  const std::string& name() const { return name_; }

 private:
  Display(Process server, std::string name) : server_(std::move(server)), name_(std::move(name)) {}
  static std::u16string fromUtf8(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
  }

  Process server_;  // killed when the suite ends
  std::string name_;
};

std::string hex(std::u16string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char16_t unit : text) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
  }
  return out;
}

class SplashRealJvmTest : public RealJvmLauncherTest {
 protected:
  static void SetUpTestSuite() { display_ = Display::start(); }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    RealJvmLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(ownExecutableFolder() / kTestApplication));
    if (!display_) GTEST_SKIP() << "no Xvfb: the splash cannot be shown";
  }

  // The installation with `jre` as its JRE, the test application, the image as splash.png beside
  // the launcher and the splash line.
  void layOut(const fs::path& jre, std::string_view mode) {
    fs::create_directory_symlink(jre, install_.privateJre());
    ASSERT_TRUE(writeFile(install_.folder() / "splash.png", kPng));
    fs::create_directories(install_.folder() / "lib");
    fs::copy_file(ownExecutableFolder() / kTestApplication,
                  install_.folder() / "lib" / kTestApplication);
    const std::u8string report = reportFile().u8string();
    ASSERT_TRUE(install_.writeJvmOptions("-splash:splash.png\n-Dlumora.test.report=" +
                                         std::string(report.begin(), report.end()) +
                                         "\n-Dlumora.test.mode=" + std::string(mode) + "\n"));
  }

  fs::path image() const { return fs::canonical(install_.folder()) / "splash.png"; }
  fs::path reportFile() const { return install_.root() / "java-report.txt"; }

  std::map<std::string, std::string> javaReport() const {
    std::map<std::string, std::string> report;
    std::istringstream lines(readBytes(reportFile()));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
  }

  // A logged run, on the suite's display unless told otherwise; main must have returned.
  std::string runOn(bool withDisplay) {
    LaunchRequest request;
    request.arguments = {u"-log:run.log"};
    if (withDisplay) request.environment = {{"DISPLAY", display_->name()}};
    const LaunchResult result = runLauncher(install_, request);
    EXPECT_TRUE(result.finished) << ::testing::PrintToString(result);
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    EXPECT_EQ(javaReport()["main"], "returned");
    return readBytes(startFolder() / "run.log");
  }

  static bool contains(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
  }

  static std::unique_ptr<Display> display_;
};

std::unique_ptr<Display> SplashRealJvmTest::display_;

TEST_F(SplashRealJvmTest, TheApplicationFindsTheSplashAndItsFirstFrameClosesIt) {
  layOut(fs::path(kJavaHome), "splash");
  const std::string log = runOn(true);
  EXPECT_TRUE(contains(log, "Splash image:\r\n" + utf8(image()) + "\r\n")) << log;
  std::map<std::string, std::string> report = javaReport();
  EXPECT_EQ(report["splash"], "visible");
  EXPECT_EQ(report["splash-url"], hex(u"file:" + image().u16string()));
  EXPECT_EQ(report["splash-after-frame"], "hidden");
}

TEST_F(SplashRealJvmTest, WithoutTheImageTheApplicationRunsWithoutASplash) {
  layOut(fs::path(kJavaHome), "splash");
  fs::remove(install_.folder() / "splash.png");
  const std::string log = runOn(true);
  EXPECT_TRUE(contains(log, "Unable to show splash image:\r\n" + utf8(image()) + "\r\n")) << log;
  EXPECT_EQ(javaReport()["splash"], "none");
}

TEST_F(SplashRealJvmTest, WithoutADisplayTheRunGoesOn) {
  layOut(fs::path(kJavaHome), "");
  const std::string log = runOn(false);
  EXPECT_TRUE(contains(log, "Unable to show splash image:\r\n" + utf8(image()) + "\r\n")) << log;
  EXPECT_TRUE(contains(log, "JVM Created successfully.\r\n")) << log;
}

// The JDK seen through a folder of links that leaves out its splash-screen library, as a runtime
// made without java.desktop (or a headless one) has none.
TEST_F(SplashRealJvmTest, ARuntimeWithoutTheLibraryRunsWithoutASplash) {
  const fs::path jre = install_.makeFolder(u"runtime-without-splash");
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(kJavaHome))) {
    if (entry.path().filename() != "lib") {
      fs::create_symlink(entry.path(), jre / entry.path().filename());
    }
  }
  fs::create_directory(jre / "lib");
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(kJavaHome) / "lib")) {
    if (entry.path().filename() != "libsplashscreen.so") {
      fs::create_symlink(entry.path(), jre / "lib" / entry.path().filename());
    }
  }
  layOut(jre, "");
  const std::string log = runOn(true);
  EXPECT_TRUE(contains(log, "Unable to show splash image:\r\n" + utf8(image()) + "\r\n")) << log;
  EXPECT_TRUE(contains(log, "JVM Created successfully.\r\n")) << log;
}

}  // namespace
}  // namespace lumora::testing
