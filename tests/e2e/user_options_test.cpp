// The user's own JVM options, lumorajvmoptions.cfg in the user's application-data folder, through
// the test JVM: where its lines stand among the options, how it is read, what the log says of it,
// and the class-data rules that see its lines as they see the installation's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/expected_log.h"
#include "e2e/launcher_test.h"
#include "e2e/log_checks.h"
#include "e2e/outside_places.h"
#include "support/installation.h"
#include "support/launcher_run.h"
#include "testjvm/report.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kUserLabel[] = "User JVM options:\n";
constexpr char kHooks[][9] = {"vfprintf", "exit", "abort"};

// UTF-16LE bytes of an ASCII or Latin-1 text, with the byte-order mark first.
std::string utf16leWithMark(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// What stands in the user's folder where the file belongs.
enum class UserFile { kNone, kFile, kFolder };

struct OrderRow {
  const char* name;
  std::optional<std::string> installation;  // jvmoptions.cfg, when there is one
  UserFile user;
  std::string userBytes;                    // lumorajvmoptions.cfg, for kFile
  std::vector<std::string> lines;           // the options between the token and the hooks
};

void PrintTo(const OrderRow& row, std::ostream* out) { *out << row.name; }

std::vector<OrderRow> orderRows() {
  // e-acute as the JVM reads it: the ANSI code page (1252 where the tests run) on Windows.
  const std::string eAcute = isWindowsBuild() ? "\xE9" : "\xC3\xA9";
  return {
      {.name = "BothFiles",
       .installation = "-Xmx64m\n-Dfrom=installation\n",
       .user = UserFile::kFile,
       .userBytes = "-Xmx128m\r\n-Dfrom=user\r\n",
       .lines = {"-Xmx64m", "-Dfrom=installation", "-Xmx128m", "-Dfrom=user"}},
      {.name = "OnlyTheUsersFile",
       .installation = std::nullopt,
       .user = UserFile::kFile,
       .userBytes = "\xEF\xBB\xBF-Xmx128m",
       .lines = {"-Xmx128m"}},
      {.name = "AUtf16UserFile",
       .installation = "-Dfrom=installation\r\n",
       .user = UserFile::kFile,
       .userBytes = utf16leWithMark(u"-Dname=\u00E9\r\n-Xmx96m\r\n"),
       .lines = {"-Dfrom=installation", "-Dname=" + eAcute, "-Xmx96m"}},
      // Read, though it gives no option: the log names it all the same.
      {.name = "AnEmptyUserFile",
       .installation = "-Dfrom=installation\n",
       .user = UserFile::kFile,
       .userBytes = "",
       .lines = {"-Dfrom=installation"}},
      {.name = "NoUserFile",
       .installation = "-Dfrom=installation\n",
       .user = UserFile::kNone,
       .userBytes = "",
       .lines = {"-Dfrom=installation"}},
      {.name = "AFolderInItsPlace",
       .installation = "-Dfrom=installation\n",
       .user = UserFile::kFolder,
       .userBytes = "",
       .lines = {"-Dfrom=installation"}},
  };
}

class UserOptionsTest : public LoggedLauncherTest {
 protected:
  void SetUp() override {
    LoggedLauncherTest::SetUp();
    ASSERT_FALSE(userDataFolder(install_).empty()) << "no per-user application-data folder";
    ASSERT_TRUE(
        Installation::installJvm(testJvmLibrary(), install_.privateJre(), JvmFlavour::kClient));
  }

  fs::path reportFile() const {
    return Installation::jvmLibraryPath(install_.privateJre(), JvmFlavour::kClient).parent_path() /
           testjvm::kReportFileName;
  }

  // The options the test JVM of the jre folder was created with, as the bytes it got.
  std::vector<std::string> options() const {
    std::vector<std::string> found;
    for (const std::string& record : testjvm::readReport(reportFile())) {
      if (record.starts_with("option ")) {
        found.push_back(testjvm::unescapeBytes(record.substr(7)).value_or("<unreadable>"));
      }
    }
    return found;
  }

  // The log after its first lines when the jre folder's JVM is created.
  static std::string createdFromTheJreFolder() {
    const std::string jre = std::string(".") + (isWindowsBuild() ? "\\" : "/") + "jre";
    return ExpectedLog().text("Looking for Lumora private JRE.\n").jvmCreatedIn(jre).str();
  }

  PlacedOutside userFile_{userDataFolder(install_) / "lumorajvmoptions.cfg"};
};

class UserOptionsOrderTest : public UserOptionsTest,
                             public ::testing::WithParamInterface<OrderRow> {};

// The user's lines come right after the installation's and before the hooks; without a file
// that was read, the options and the log are those of a run that knows no user file.
TEST_P(UserOptionsOrderTest, TheUsersLinesFollowTheInstallationsAndTheLogNamesTheFile) {
  const OrderRow& row = GetParam();
  if (row.installation) {
    ASSERT_TRUE(install_.writeJvmOptions(*row.installation));
  }
  if (row.user == UserFile::kFile) {
    ASSERT_TRUE(writeFile(userFile_.path(), row.userBytes));
  }
  if (row.user == UserFile::kFolder) {
    ASSERT_TRUE(fs::create_directories(userFile_.path()));
  }

  const LaunchResult result = loggedRun();
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);

  const std::vector<std::string> given = options();
  ASSERT_EQ(given.size(), 2 + row.lines.size() + 3) << ::testing::PrintToString(given);
  EXPECT_TRUE(given[0].starts_with("-Djava.class.path=")) << given[0];
  EXPECT_TRUE(given[1].starts_with("-Dkorvex.singleUser.token=")) << given[1];
  EXPECT_EQ(std::vector<std::string>(given.begin() + 2, given.end() - 3), row.lines);
  EXPECT_EQ(std::vector<std::string>(given.end() - 3, given.end()),
            std::vector<std::string>(std::begin(kHooks), std::end(kHooks)));

  ExpectedLog expected;
  if (row.user == UserFile::kFile) expected.labelled(kUserLabel, utf8(userFile_.path()));
  expected.text(createdFromTheJreFolder());
  EXPECT_TRUE(logIs(log(), start_, expected.str()));
  EXPECT_TRUE(showedBoxes(result, {}));
}

INSTANTIATE_TEST_SUITE_P(Files, UserOptionsOrderTest, ::testing::ValuesIn(orderRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Class data for a runtime of `version`, with the request in jvmoptions.cfg.
class UserOptionsClassDataTest : public UserOptionsTest {
 protected:
  void layOut(std::string_view version) {
    // The runtime's own archive, on which the JVM builds the application's.
    ASSERT_TRUE(writeFile(reportFile().parent_path() / "classes.jsa", "base"));
    ASSERT_TRUE(writeFile(install_.privateJre() / "release",
                          "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" + std::string(version) + "\"\n"));
    ASSERT_TRUE(install_.addJars({u"app.jar"}));
    ASSERT_TRUE(install_.writeJvmOptions("-XX:+AutoCreateSharedArchive\n-Dlast=installation\n"));
  }

  // What a run with this user's file (none when not given) got after the last file line, before
  // the hooks: the options the launcher added.
  std::vector<std::string> addedWith(const std::optional<std::string>& userBytes) {
    std::error_code ignored;
    fs::remove(userFile_.path(), ignored);
    if (userBytes) {
      EXPECT_TRUE(writeFile(userFile_.path(), *userBytes));
    }
    fs::remove(reportFile(), ignored);
    const LaunchResult result = run({});
    EXPECT_EQ(result.exitCode, kExitSuccess) << ::testing::PrintToString(result);
    const std::vector<std::string> given = options();
    auto last = std::find(given.begin(), given.end(), "-Dlast=user");
    if (last == given.end()) last = std::find(given.begin(), given.end(), "-Dlast=installation");
    const auto hooks = std::find(given.begin(), given.end(), kHooks[0]);
    if (last == given.end() || hooks < last) return {"<out of order>"};
    return std::vector<std::string>(last + 1, hooks);
  }
};

// A user's -Xshare:off turns the class data off, as the same line of jvmoptions.cfg does.
TEST_F(UserOptionsClassDataTest, AUsersXshareOffTurnsClassDataOff) {
  ASSERT_NO_FATAL_FAILURE(layOut("21.0.2"));
  const std::vector<std::string> without = addedWith(std::nullopt);
  ASSERT_EQ(without.size(), 1u) << ::testing::PrintToString(without);
  EXPECT_TRUE(without[0].starts_with("-XX:SharedArchiveFile=")) << without[0];

  EXPECT_EQ(addedWith("-Xshare:off\n-Dlast=user\n"), std::vector<std::string>{});
}

// The user's lines are part of the archive's name: another line, another archive.
TEST_F(UserOptionsClassDataTest, TheUsersLinesArePartOfTheArchivesName) {
  ASSERT_NO_FATAL_FAILURE(layOut("17.0.9"));
  const auto archiveOf = [&](const std::string& userBytes) {
    const std::vector<std::string> added = addedWith(userBytes);
    constexpr std::string_view kWrite = "-XX:ArchiveClassesAtExit=";
    if (added.size() != 1 || !added[0].starts_with(kWrite)) return std::string("<none>");
    // The name without the writer's process number and ".tmp".
    const std::string writing = fs::path(added[0].substr(kWrite.size())).filename().string();
    return writing.substr(0, writing.find(".jsa.") + 4);
  };
  const std::string first = archiveOf("-Xmx128m\n-Dlast=user\n");
  EXPECT_TRUE(first.ends_with(".jsa")) << first;
  EXPECT_EQ(archiveOf("-Xmx128m\n-Dlast=user\n"), first);
  EXPECT_NE(archiveOf("-Xmx256m\n-Dlast=user\n"), first);
}

}  // namespace
}  // namespace lumora::testing
