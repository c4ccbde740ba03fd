// Class data kept per user, through the test JVM library: the options a runtime gets for the
// request by the version its `release` file gives. (The test JVM writes no archive; the real
// JDK's tests show the archive kept and mapped.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/launcher_test.h"
#include "support/installation.h"
#include "support/launcher_run.h"
#include "testjvm/report.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kRequest[] = "-XX:+AutoCreateSharedArchive";
constexpr char kMapOption[] = "-XX:SharedArchiveFile=";
constexpr char kWriteOption[] = "-XX:ArchiveClassesAtExit=";
constexpr char kQuiet[] = "-Xlog:cds*=off";

class ClassDataTestJvmTest : public LauncherTest {
 protected:
  // The options the test JVM got from a run with the request, for a runtime whose release file
  // says `version`, with its base archive beside the library or without.
  std::vector<std::string> optionsFor(std::string_view version, bool baseArchive = true) {
    const fs::path library =
        Installation::jvmLibraryPath(install_.privateJre(), JvmFlavour::kClient);
    EXPECT_TRUE(
        Installation::installJvm(testJvmLibrary(), install_.privateJre(), JvmFlavour::kClient));
    if (baseArchive) {
      EXPECT_TRUE(writeFile(library.parent_path() / "classes.jsa", "base"));
    }
    EXPECT_TRUE(writeFile(install_.privateJre() / "release",
                          "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" + std::string(version) + "\"\n"));
    EXPECT_TRUE(install_.addJars({u"app.jar"}));
    EXPECT_TRUE(install_.writeJvmOptions(std::string(kRequest) + "\n-Dlast=1\n"));
    fs::remove(library.parent_path() / testjvm::kReportFileName);
    const LaunchResult result = run({});
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    std::vector<std::string> options;
    for (const std::string& record :
         testjvm::readReport(library.parent_path() / testjvm::kReportFileName)) {
      if (record.starts_with("option ")) {
        options.push_back(testjvm::unescapeBytes(record.substr(7)).value_or("<unreadable>"));
      }
    }
    return options;
  }

  // The options after the options file's lines, before the hooks.
  static std::vector<std::string> added(const std::vector<std::string>& options) {
    auto last = std::find(options.begin(), options.end(), "-Dlast=1");
    auto hooks = std::find(options.begin(), options.end(), "vfprintf");
    if (last == options.end() || hooks < last) return {"<out of order>"};
    return std::vector<std::string>(last + 1, hooks);
  }

  static bool has(const std::vector<std::string>& options, std::string_view option) {
    return std::find(options.begin(), options.end(), option) != options.end();
  }

  // The archive's folder named by an added option: the user's cache folder of the launcher.
  static void expectInCache(const std::string& archive) {
    const fs::path path(archive);
    if (isWindowsBuild()) {
      EXPECT_NE(archive.find("\\Lumora\\"), std::string::npos) << archive;
    } else {
      EXPECT_EQ(path.parent_path().filename(), "lumora") << archive;
      EXPECT_EQ(path.parent_path().parent_path().filename(), "user-cache") << archive;
    }
    EXPECT_TRUE(fs::is_directory(path.parent_path())) << archive;
  }
};

// 13 to 18: the launcher has the archive written under a name of this run's own; the request
// itself would stop such a JVM.
TEST_F(ClassDataTestJvmTest, ARuntimeOf17WritesAnArchiveInTheUsersCache) {
  const std::vector<std::string> options = optionsFor("17.0.9");
  EXPECT_FALSE(has(options, kRequest));
  ASSERT_FALSE(options.empty());
  EXPECT_EQ(options.front(), kQuiet);
  const std::vector<std::string> extra = added(options);
  ASSERT_EQ(extra.size(), 1u) << ::testing::PrintToString(options);
  ASSERT_TRUE(extra[0].starts_with(kWriteOption)) << extra[0];
  const std::string writing = extra[0].substr(sizeof kWriteOption - 1);
  EXPECT_TRUE(writing.ends_with(".tmp")) << writing;
  EXPECT_NE(writing.find(".jsa."), std::string::npos) << writing;
  expectInCache(writing);
  // The test JVM wrote nothing, so nothing is kept and nothing is left behind.
  EXPECT_TRUE(fs::is_empty(fs::path(writing).parent_path())) << writing;
}

// 19 and later keep the archive themselves: the request goes through, with the archive named.
TEST_F(ClassDataTestJvmTest, ARuntimeOf21GetsTheRequestAndTheArchive) {
  const std::vector<std::string> options = optionsFor("21.0.2");
  EXPECT_TRUE(has(options, kRequest));
  const std::vector<std::string> extra = added(options);
  ASSERT_EQ(extra.size(), 1u) << ::testing::PrintToString(options);
  ASSERT_TRUE(extra[0].starts_with(kMapOption)) << extra[0];
  const std::string archive = extra[0].substr(sizeof kMapOption - 1);
  EXPECT_TRUE(archive.ends_with(".jsa")) << archive;
  expectInCache(archive);
}

// A runtime made without its base archive (jlink makes none by default) would refuse to start
// when asked to write one: it runs as without the request.
TEST_F(ClassDataTestJvmTest, ARuntimeOf17WithoutItsBaseArchiveGetsNothing) {
  const std::vector<std::string> options = optionsFor("17.0.9", false);
  EXPECT_FALSE(has(options, kRequest));
  EXPECT_TRUE(added(options).empty()) << ::testing::PrintToString(options);
  EXPECT_FALSE(has(options, kQuiet));
}

// The start of a whole dynamic archive as JDK 17 writes it (layout 11: the magic number, the
// version, and a region table from byte 16 whose one region lies within the file).
std::string wholeArchive() {
  std::string bytes(0x2000, '\0');
  const auto put = [&](std::size_t offset, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
  };
  put(0, 0xf00baba8, 4);
  put(8, 11, 4);
  put(16 + 24, 0x1000, 8);
  put(16 + 40, 0x100, 8);
  return bytes;
}

// A file at the archive's name is mapped only when it is whole; anything else is removed before
// the JVM starts, so that a new archive is written (13 to 18: by the launcher's writer; 19 and
// later: by the JVM, which the request still reaches).
TEST_F(ClassDataTestJvmTest, OnlyAWholeArchiveIsMapped) {
  for (const std::string_view version : {"17.0.9", "21.0.2"}) {
    SCOPED_TRACE(version);
    const bool launcherKeeps = version == "17.0.9";
    // The archive's name from a first run's option.
    const std::vector<std::string> first = added(optionsFor(version));
    ASSERT_EQ(first.size(), 1u) << ::testing::PrintToString(first);
    const std::string named =
        first[0].substr(std::string_view(launcherKeeps ? kWriteOption : kMapOption).size());
    const fs::path archive = launcherKeeps ? named.substr(0, named.find(".jsa.") + 4) : named;
    const std::string whole = wholeArchive();
    const std::string zeroed(whole.size(), '\0');
    const std::string cutShort = whole.substr(0, 0x1000);
    for (const std::string& damaged : {std::string(), zeroed, cutShort}) {
      ASSERT_TRUE(writeFile(archive, damaged));
      const std::vector<std::string> options = optionsFor(version);
      EXPECT_FALSE(fs::exists(archive)) << damaged.size();
      const std::vector<std::string> extra = added(options);
      ASSERT_EQ(extra.size(), 1u) << ::testing::PrintToString(options);
      EXPECT_TRUE(extra[0].starts_with(launcherKeeps ? kWriteOption : kMapOption)) << extra[0];
      EXPECT_EQ(has(options, kRequest), !launcherKeeps);
    }
    ASSERT_TRUE(writeFile(archive, whole));
    const std::vector<std::string> extra = added(optionsFor(version));
    ASSERT_EQ(extra.size(), 1u) << ::testing::PrintToString(extra);
    EXPECT_EQ(extra[0], kMapOption + archive.string());
    EXPECT_TRUE(fs::exists(archive));
  }
}

TEST_F(ClassDataTestJvmTest, AnOlderRuntimeGetsNothing) {
  const std::vector<std::string> options = optionsFor("1.8.0_402");
  EXPECT_FALSE(has(options, kRequest));
  EXPECT_TRUE(added(options).empty()) << ::testing::PrintToString(options);
}

}  // namespace
}  // namespace lumora::testing
