// Runs of the real launcher in which one call of the operating-system seam fails, chosen through
// LUMORA_FAIL_OS_CALL: the clock, the local time, the working directory, the module file name, the
// GUID, the known folders, the XML document and its texts, a directory search part-way, a read of
// a text file, writes of the log, the library load and its identity, the public JRE's record and
// the folder prompt. Each row gives the whole log, the
// boxes, the exit code and where (if anywhere) the JVM was created, that is what the run did next.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/deployment_files.h"
#include "e2e/expected_log.h"
#include "e2e/launcher_test.h"
#include "e2e/outside_places.h"
#include "support/installation.h"
#include "support/launcher_run.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "testjvm/report.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kVariable[] = "LUMORA_FAIL_OS_CALL";
constexpr int kExitUnknownCall = 97;

// The first lines of a log: "<time>" stands for the time line, "<folder>" for the launcher's
// folder.
constexpr char kFullStart[] =
    "Starting Lumora\n<time>\n\nCurrent directory setup successfully.\n<folder>\n";
constexpr char kStartWithoutTime[] =
    "Starting Lumora\nCurrent directory setup successfully.\n<folder>\n";
constexpr char kStartWithoutDirectory[] = "Starting Lumora\n<time>\n\n";
constexpr char kStartWithoutTimeText[] =
    "Starting Lumora\n\nCurrent directory setup successfully.\n<folder>\n";

constexpr char kPublicJreSearched[] =
    "Looking for public JRE in registry.\nLooking for JavaSoft 1.7 JRE in registry.\n";
constexpr char kUserProfile[] = "Looking for JRE specified in user profile.\n";
// The prompt, up to where it is cancelled (or fails).
constexpr char kPromptCancelled[] = "Prompting for JRE.\nPrompting for JRE location.\n";

// Where the JVM is to be created.
enum class Creator {
  kNone,           // nowhere: "Unable to create JVM."
  kPrivate,        // the client library of jre/ beside the launcher
  kPrivateServer,  // the server library of jre/
  kStartFolder,    // the client library of jre/ in the start folder
  kInstallPath,    // the folder that jrepath.cfg names
  kDeployed,
  kPublic,
  kUser,
};

// What the installation offers, and the places the expected log names.
struct World {
  bool privateJre = false;        // jre/ beside the launcher with the test JVM as client library
  bool privateServerJre = false;  // ... and as server library
  bool startFolderJre = false;    // jre/ in the start folder with the test JVM
  bool installPathWithoutJvm = false;  // jrepath.cfg names a folder without a JVM
  bool installPath = false;       // jrepath.cfg names a folder with the test JVM
  bool deployedJre = false;       // the deployment tool records a folder with the test JVM
  bool publicJre = false;         // the public JRE's record names a folder with the test JVM
  bool userPath = false;          // lumorajrepath.cfg names a folder with the test JVM
  bool jars = false;              // lib/ holds a.jar, b.jar and c.jar
};

// The texts of the places, for building an expected log.
struct Places {
  std::string privateJre;  // as the launcher names it: the relative ".\jre" or "./jre"
  std::string installPath, deployed, publicJre, user;
  std::string preferences, registry;
};

// The deployed JRE's texts up to the created document, and from there to its location.
void deployedLookupTo(ExpectedLog& log, const Places& places) {
  log.labelled("Attempting to read vsmpreferences.txt.\n", places.preferences)
      .text("vsmpreferences.txt read successfully.\n")
      .text("VeltraHome property found successfully.\n")
      .labelled("Looking for deployment registry.\n", places.registry);
}

void deployedLocation(ExpectedLog& log, const Places& places) {
  log.text("Successfully created MSXML document.\n")
      .text("Successfully loaded XML.\n")
      .labelled("Successfully created query.\n", kQuery)
      .text("Successfully selected node.\n")
      .text("Successfully selected attributes.\n")
      .text("Successfully retrieved data attribute.\n")
      .labelled("Successfully retrieved JRE location.\n", places.deployed);
}

// The texts up to the deployed JRE's first, when the jre folder and jrepath.cfg give nothing.
ExpectedLog upToTheDeployedJre(const Places& places) {
  ExpectedLog log;
  log.text("Looking for Lumora private JRE.\n")
      .noJvmIn(places.privateJre)
      .text("Looking for JRE configured in install directory.\n")
      .text("Looking for Veltra Deployed private JRE.\n");
  return log;
}

// ... and on to the public JRE's record, when the deployment tool has left no preferences.
ExpectedLog upToThePublicJre(const Places& places) {
  ExpectedLog log = upToTheDeployedJre(places);
  log.labelled("Attempting to read vsmpreferences.txt.\n", places.preferences)
      .text(kPublicJreSearched);
  return log;
}

std::string privateJreCreated(const Places& places) {
  return ExpectedLog()
      .text("Looking for Lumora private JRE.\n")
      .jvmCreatedIn(places.privateJre)
      .str();
}

std::string nothingAfterTheStart(const Places&) { return ""; }

struct FailureRow {
  const char* name;
  const char* call;  // the value of LUMORA_FAIL_OS_CALL
  World world;
  Creator creator;
  std::function<std::string(const Places&)> afterStart;  // the log after its first lines
  const char* start = kFullStart;
  bool byteOrderMark = true;
  bool promptShown = false;  // the folder prompt comes up (and is cancelled)
  // How many jars the class path holds, where that is checked.
  std::optional<std::size_t> classPathEntries = std::nullopt;
};

void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

std::vector<FailureRow> failureRows() {
  const World privateJre{.privateJre = true};
  return {
      // Launch driver: the log's first lines, the working directory, and what follows.
      {.name = "TheClockFails",
       .call = "secondsSinceEpoch",
       .world = privateJre,
       .creator = Creator::kPrivate,
       .afterStart = privateJreCreated,
       .start = kStartWithoutTime},
      {.name = "TheLocalTimeConversionFails",
       .call = "toLocalTime",
       .world = privateJre,
       .creator = Creator::kPrivate,
       .afterStart = privateJreCreated,
       .start = kStartWithoutTime},
      // The run stays in the start folder, where the relative jre folder is looked for.
      {.name = "TheCurrentDirectoryCannotBeSet",
       .call = "setCurrentDirectory",
       .world = {.privateJre = true, .startFolderJre = true},
       .creator = Creator::kStartFolder,
       .afterStart = privateJreCreated,
       .start = kStartWithoutDirectory},
      // Without the module file name neither the working directory nor the class path can be
      // had, and no JVM is looked for.
      {.name = "TheModuleFileNameCannotBeHad",
       .call = "executablePath",
       .world = privateJre,
       .creator = Creator::kNone,
       .afterStart = nothingAfterTheStart,
       .start = kStartWithoutDirectory},
      {.name = "NoGuidCanBeMade",
       .call = "newGuidText",
       .world = privateJre,
       .creator = Creator::kNone,
       .afterStart = nothingAfterTheStart},
      // The log: a failed write loses its own text only.
      {.name = "TheByteOrderMarkCannotBeWritten",
       .call = "File::write@1",
       .world = privateJre,
       .creator = Creator::kPrivate,
       .afterStart = privateJreCreated,
       .byteOrderMark = false},
      {.name = "TheTimeLineCannotBeWritten",
       .call = "File::write@3",
       .world = privateJre,
       .creator = Creator::kPrivate,
       .afterStart = privateJreCreated,
       .start = kStartWithoutTimeText},
      {.name = "NoWriteOfTheLogSucceeds",
       .call = "File::write",
       .world = privateJre,
       .creator = Creator::kPrivate,
       .afterStart = nothingAfterTheStart,
       .start = "",
       .byteOrderMark = false},
      // The class path: a search that fails at once lists nothing, one that fails part-way what
      // it had; the JVM is started either way.
      {.name = "TheDirectorySearchFails",
       .call = "findEntries",
       .world = {.privateJre = true, .jars = true},
       .creator = Creator::kPrivate,
       .afterStart = privateJreCreated,
       .classPathEntries = 0},
      {.name = "TheDirectorySearchFailsPartWay",
       .call = "findEntries.next@1",
       .world = {.privateJre = true, .jars = true},
       .creator = Creator::kPrivate,
       .afterStart = privateJreCreated,
       .classPathEntries = 1},
      // The loader: a library that cannot be loaded is passed over like a missing one.
      {.name = "TheClientLibraryCannotBeLoaded",
       .call = "Library::loadJvm@1",
       .world = {.privateJre = true, .privateServerJre = true},
       .creator = Creator::kPrivateServer,
       .afterStart =
           [](const Places& places) {
             return ExpectedLog()
                 .text("Looking for Lumora private JRE.\n")
                 .labelled(ExpectedLog::kAttempt,
                           ExpectedLog::library(places.privateJre, JvmFlavour::kClient))
                 .labelled(ExpectedLog::kAttempt,
                           ExpectedLog::library(places.privateJre, JvmFlavour::kServer))
                 .text("Successfully loaded library. Attempting to create JVM.\n")
                 .text("JVM Created successfully.\n")
                 .text("Hooray!!!\n")
                 .str();
           }},
      {.name = "NoLibraryCanBeLoaded",
       .call = "Library::loadJvm",
       .world = privateJre,
       .creator = Creator::kNone,
       .afterStart =
           [](const Places& places) {
             return upToThePublicJre(places)
                 .text(kUserProfile)
                 .noJvmIn("")
                 .text(kPromptCancelled)
                 .str();
           },
       .promptShown = true},
      // The known folders: the source that needs one is passed over.
      {.name = "TheMachineDataFolderFails",
       .call = "machineDataFolder",
       .world = {.deployedJre = true, .userPath = true},
       .creator = Creator::kUser,
       .afterStart =
           [](const Places& places) {
             return upToTheDeployedJre(places)
                 .text(kPublicJreSearched)
                 .text(kUserProfile)
                 .labelled("Path read from config file.\n", places.user)
                 .jvmCreatedIn(places.user)
                 .str();
           }},
      // The per-user file is not read, so the attempt of its step takes what jrepath.cfg left.
      {.name = "TheUserDataFolderFails",
       .call = "userDataFolder",
       .world = {.installPathWithoutJvm = true, .userPath = true},
       .creator = Creator::kNone,
       .afterStart =
           [](const Places& places) {
             return ExpectedLog()
                 .text("Looking for Lumora private JRE.\n")
                 .noJvmIn(places.privateJre)
                 .text("Looking for JRE configured in install directory.\n")
                 .labelled("Path read from config file.\n", places.installPath)
                 .noJvmIn(places.installPath)
                 .text("Looking for Veltra Deployed private JRE.\n")
                 .labelled("Attempting to read vsmpreferences.txt.\n", places.preferences)
                 .text(kPublicJreSearched)
                 .text(kUserProfile)
                 .noJvmIn(places.installPath)
                 .text(kPromptCancelled)
                 .str();
           },
       .promptShown = true},
      // The deployment registry's document.
      {.name = "TheXmlDocumentCannotBeCreated",
       .call = "xml::Document::create",
       .world = {.deployedJre = true, .userPath = true},
       .creator = Creator::kUser,
       .afterStart =
           [](const Places& places) {
             ExpectedLog log = upToTheDeployedJre(places);
             deployedLookupTo(log, places);
             return log.text(kPublicJreSearched)
                 .text(kUserProfile)
                 .labelled("Path read from config file.\n", places.user)
                 .jvmCreatedIn(places.user)
                 .str();
           }},
      // Without COM, MSXML cannot make the document on Windows; POSIX has no COM to need.
      {.name = "ComCannotBeInitialised",
       .call = "initializeCom",
       .world = {.deployedJre = true, .userPath = true},
       .creator = isWindowsBuild() ? Creator::kUser : Creator::kDeployed,
       .afterStart =
           [](const Places& places) {
             ExpectedLog log = upToTheDeployedJre(places);
             deployedLookupTo(log, places);
             if (!isWindowsBuild()) {
               deployedLocation(log, places);
               return log.jvmCreatedIn(places.deployed).str();
             }
             return log.text(kPublicJreSearched)
                 .text(kUserProfile)
                 .labelled("Path read from config file.\n", places.user)
                 .jvmCreatedIn(places.user)
                 .str();
           }},
      // The deployment registry's texts: the query that cannot be made (the registry path is the
      // first text made, the query the second) and the location that cannot be read.
      {.name = "TheQueryTextCannotBeMade",
       .call = "xml::String::make@2",
       .world = {.deployedJre = true, .userPath = true},
       .creator = Creator::kUser,
       .afterStart =
           [](const Places& places) {
             ExpectedLog log = upToTheDeployedJre(places);
             deployedLookupTo(log, places);
             return log.text("Successfully created MSXML document.\n")
                 .text("Successfully loaded XML.\n")
                 .text(kPublicJreSearched)
                 .text(kUserProfile)
                 .labelled("Path read from config file.\n", places.user)
                 .jvmCreatedIn(places.user)
                 .str();
           }},
      {.name = "TheLocationTextCannotBeRead",
       .call = "xml::Node::text",
       .world = {.deployedJre = true, .userPath = true},
       .creator = Creator::kUser,
       .afterStart =
           [](const Places& places) {
             ExpectedLog log = upToTheDeployedJre(places);
             deployedLookupTo(log, places);
             return log.text("Successfully created MSXML document.\n")
                 .text("Successfully loaded XML.\n")
                 .labelled("Successfully created query.\n", kQuery)
                 .text("Successfully selected node.\n")
                 .text("Successfully selected attributes.\n")
                 .text("Successfully retrieved data attribute.\n")
                 .text(kPublicJreSearched)
                 .text(kUserProfile)
                 .labelled("Path read from config file.\n", places.user)
                 .jvmCreatedIn(places.user)
                 .str();
           }},
      // A path file that cannot be read names no folder: jrepath.cfg is the run's first read.
      // (A read cannot fail part-way through a path file's first line, which the first read of
      // 16 KiB always holds whole.)
      {.name = "ThePathFileCannotBeRead",
       .call = "File::read@1",
       .world = {.installPath = true, .userPath = true},
       .creator = Creator::kUser,
       .afterStart =
           [](const Places& places) {
             return ExpectedLog()
                 .text("Looking for Lumora private JRE.\n")
                 .noJvmIn(places.privateJre)
                 .text("Looking for JRE configured in install directory.\n")
                 .text("Looking for Veltra Deployed private JRE.\n")
                 .labelled("Attempting to read vsmpreferences.txt.\n", places.preferences)
                 .text(kPublicJreSearched)
                 .text(kUserProfile)
                 .labelled("Path read from config file.\n", places.user)
                 .jvmCreatedIn(places.user)
                 .str();
           }},
      // Without the library's identity the loader cannot tell it from another: it creates the
      // JVM all the same.
      {.name = "TheLibrarysIdentityCannotBeHad",
       .call = "fileIdentity",
       .world = privateJre,
       .creator = Creator::kPrivate,
       .afterStart = privateJreCreated},
      // The public JRE's record: missing, or its value unreadable.
      {.name = "ThePublicJreRecordCannotBeOpened",
       .call = "PublicJreKey::open",
       .world = {.publicJre = true, .userPath = true},
       .creator = Creator::kUser,
       .afterStart =
           [](const Places& places) {
             return upToThePublicJre(places)
                 .text(kUserProfile)
                 .labelled("Path read from config file.\n", places.user)
                 .jvmCreatedIn(places.user)
                 .str();
           }},
      {.name = "ThePublicJreValueCannotBeRead",
       .call = "PublicJreKey::readJavaHome",
       .world = {.publicJre = true, .userPath = true},
       .creator = Creator::kUser,
       .afterStart =
           [](const Places& places) {
             return upToThePublicJre(places)
                 .text("Successfully opened registry key.\n")
                 .text(kUserProfile)
                 .labelled("Path read from config file.\n", places.user)
                 .jvmCreatedIn(places.user)
                 .str();
           }},
      // A prompt that fails is a cancelled one: the search ends without a JVM.
      {.name = "TheFolderPromptFails",
       .call = "browseForFolder",
       .world = {},
       .creator = Creator::kNone,
       .afterStart =
           [](const Places& places) {
             return upToThePublicJre(places)
                 .text(kUserProfile)
                 .noJvmIn("")
                 .text(kPromptCancelled)
                 .str();
           }},
  };
}

// The log with its time line (the line after the banner, when it has the time's form) as
// "<time>", so that it can be compared as a whole.
std::string withTimeMasked(std::string log) {
  constexpr std::string_view kBanner = "Starting Lumora\r\n";
  const std::size_t start = log.find(kBanner);
  if (start == std::string::npos) return log;
  const std::size_t timeStart = start + kBanner.size();
  const std::size_t timeEnd = log.find("\r\n", timeStart);
  if (timeEnd == std::string::npos || timeEnd - timeStart != 24) return log;
  const std::string_view time = std::string_view(log).substr(timeStart, 24);
  for (std::size_t i = 0; i < time.size(); ++i) {
    const bool digit = time[i] >= '0' && time[i] <= '9';
    const bool expected = (i == 3 || i == 7 || i == 10 || i == 19) ? time[i] == ' '
                          : (i == 13 || i == 16)                   ? time[i] == ':'
                          : i < 7                                   ? !digit
                                                                    : digit;
    if (!expected) return log;
  }
  return log.replace(timeStart, 24, "<time>");
}

std::string withCrLf(std::string_view text) {
  std::string result;
  for (const char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return result;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> reportOf(const fs::path& jreFolder, JvmFlavour flavour) {
  return testjvm::readReport(Installation::jvmLibraryPath(jreFolder, flavour).parent_path() /
                             testjvm::kReportFileName);
}

bool createdJvm(const std::vector<std::string>& report) {
  return std::find(report.begin(), report.end(), "create-result 0") != report.end();
}

// The class path option among the options the test JVM recorded; nothing when there is none.
std::optional<std::string> classPathOption(const std::vector<std::string>& report) {
  constexpr std::string_view kPrefix = "-Djava.class.path=";
  for (const std::string& record : report) {
    if (!record.starts_with("option ")) continue;
    std::optional<std::string> option = testjvm::unescapeBytes(record.substr(7));
    if (option && option->starts_with(kPrefix)) return option->substr(kPrefix.size());
  }
  return std::nullopt;
}

class OsFailureTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    ASSERT_FALSE(userDataFolder(install_).empty()) << "no per-user application-data folder";
    ASSERT_FALSE(machineDataFolder(install_).empty()) << "no machine-wide application-data folder";
  }

  std::string separator() const { return isWindowsBuild() ? "\\" : "/"; }

  // A JRE folder outside the installation with the test JVM as its client library.
  fs::path jreWithJvm(std::u16string_view name) const {
    const fs::path folder = install_.makeFolder(u"jres/" + std::u16string(name));
    EXPECT_TRUE(Installation::installJvm(testJvmLibrary(), folder, JvmFlavour::kClient));
    return folder;
  }

  void setUpWorld(const World& world) {
    places_.privateJre = "." + separator() + "jre";
    places_.preferences = utf8(preferences_.path());
    if (world.privateJre) {
      ASSERT_TRUE(
          Installation::installJvm(testJvmLibrary(), install_.privateJre(), JvmFlavour::kClient));
    }
    if (world.privateServerJre) {
      ASSERT_TRUE(
          Installation::installJvm(testJvmLibrary(), install_.privateJre(), JvmFlavour::kServer));
    }
    if (world.startFolderJre) {
      ASSERT_TRUE(Installation::installJvm(testJvmLibrary(), startFolder() / "jre",
                                           JvmFlavour::kClient));
    }
    if (world.installPathWithoutJvm) {
      places_.installPath = utf8(install_.makeFolder(u"jres/empty"));
      ASSERT_TRUE(install_.writeJrePath(places_.installPath + "\r\n"));
    }
    if (world.installPath) {
      installPath_ = jreWithJvm(u"installed");
      places_.installPath = utf8(installPath_);
      ASSERT_TRUE(install_.writeJrePath(places_.installPath + "\r\n"));
    }
    if (world.deployedJre) {
      deployed_ = jreWithJvm(u"deployed");
      places_.deployed = utf8(deployed_);
      const fs::path root = install_.makeFolder(u"veltra");
      const fs::path registry = root / "setupledger" / "registry.xml";
      places_.registry = utf8(registry);
      ASSERT_TRUE(writeFile(preferences_.path(), "VeltraHome=" + propertyValue(utf8(root)) + "\n"));
      ASSERT_TRUE(writeFile(registry, deploymentRegistry(places_.deployed)));
    }
    if (world.publicJre) {
      public_ = jreWithJvm(u"public");
      places_.publicJre = utf8(public_);
      ASSERT_TRUE(publicJre_.set(public_));
    }
    if (world.userPath) {
      user_ = jreWithJvm(u"user");
      places_.user = utf8(user_);
      ASSERT_TRUE(writeFile(userFile_.path(), "\xEF\xBB\xBF" + places_.user));
    }
    if (world.jars) {
      ASSERT_TRUE(install_.addJars({u"a.jar", u"b.jar", u"c.jar"}));
    }
  }

  // Runs with a log and `call` chosen to fail.
  LaunchResult runFailing(const std::string& call) {
    LaunchRequest request;
    request.arguments = {u"-log:" + argumentText(logFile())};
    request.environment = publicJre_.environment();
    request.environment.push_back({kVariable, call});
    return runLauncher(install_, request);
  }

  fs::path logFile() const { return install_.root() / "run.log"; }

  // Every JVM library a world can hold, with whether the JVM is to be created from it.
  std::vector<std::pair<std::vector<std::string>, bool>> reports(Creator creator) const {
    return {
        {reportOf(install_.privateJre(), JvmFlavour::kClient), creator == Creator::kPrivate},
        {reportOf(install_.privateJre(), JvmFlavour::kServer),
         creator == Creator::kPrivateServer},
        {reportOf(startFolder() / "jre", JvmFlavour::kClient), creator == Creator::kStartFolder},
        {installPath_.empty() ? std::vector<std::string>{}
                              : reportOf(installPath_, JvmFlavour::kClient),
         creator == Creator::kInstallPath},
        {deployed_.empty() ? std::vector<std::string>{} : reportOf(deployed_, JvmFlavour::kClient),
         creator == Creator::kDeployed},
        {public_.empty() ? std::vector<std::string>{} : reportOf(public_, JvmFlavour::kClient),
         creator == Creator::kPublic},
        {user_.empty() ? std::vector<std::string>{} : reportOf(user_, JvmFlavour::kClient),
         creator == Creator::kUser},
    };
  }

  PlacedOutside userFile_{userDataFolder(install_) / "lumorajrepath.cfg"};
  PlacedOutside preferences_{machineDataFolder(install_) / "Veltra" / "VeltraSetupManager" /
                             "vsmpreferences.txt"};
  PublicJreRecord publicJre_;
  fs::path installPath_, deployed_, public_, user_;
  Places places_;
};

class FailingCallTest : public OsFailureTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailingCallTest, HasTheOutcomeOfThatFailure) {
  const FailureRow& row = GetParam();
  if (row.promptShown && messageBoxesAreWindows() && !windowsCanBeShown()) {
    GTEST_SKIP() << "no usable display: the folder prompt cannot be answered";
  }
  ASSERT_NO_FATAL_FAILURE(setUpWorld(row.world));
  const std::string userFileBefore = readBytes(userFile_.path());

  const LaunchResult result = runFailing(row.call);
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  const bool started = row.creator != Creator::kNone;
  EXPECT_EQ(result.exitCode, started ? kExitSuccess : kExitLaunchFailed)
      << ::testing::PrintToString(result);

  const std::string expectedLog =
      (row.byteOrderMark ? "\xEF\xBB\xBF" : "") +
      withCrLf(replaced(row.start, "<folder>", loggedFolder(install_.folder())) +
               row.afterStart(places_));
  EXPECT_EQ(withTimeMasked(readBytes(logFile())), expectedLog);

  // The JVM was created where the row says, and no other library was even loaded.
  for (const auto& [report, creates] : reports(row.creator)) {
    if (creates) {
      EXPECT_TRUE(createdJvm(report)) << ::testing::PrintToString(report);
    } else {
      EXPECT_EQ(report, std::vector<std::string>{});
    }
  }
  if (row.classPathEntries) {
    const std::optional<std::string> classPath =
        classPathOption(reportOf(install_.privateJre(), JvmFlavour::kClient));
    ASSERT_TRUE(classPath.has_value());
    const std::string lib = loggedFolder(install_.folder()) + separator() + "lib" + separator();
    std::vector<std::string> entries;
    for (std::size_t start = 0; !classPath->empty() && start <= classPath->size();) {
      const std::size_t end = std::min(classPath->find(isWindowsBuild() ? ';' : ':', start),
                                       classPath->size());
      entries.push_back(classPath->substr(start, end - start));
      start = end + 1;
    }
    EXPECT_EQ(entries.size(), *row.classPathEntries) << *classPath;
    for (const std::string& entry : entries) {
      EXPECT_TRUE(entry == lib + "a.jar" || entry == lib + "b.jar" || entry == lib + "c.jar")
          << entry;
    }
  }
  // Only a prompted folder is ever saved.
  EXPECT_EQ(readBytes(userFile_.path()), userFileBefore);

  LUMORA_SKIP_UNLESS_BOXES_READ(result);
  EXPECT_TRUE(showedBoxes(result, started ? std::vector<ShownBox>{} : std::vector{kNoJvmBox}));
}

INSTANTIATE_TEST_SUITE_P(Calls, FailingCallTest, ::testing::ValuesIn(failureRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// A test that misspells a call must not pass because nothing failed: the launcher refuses to run.
TEST_F(OsFailureTest, AChoiceThatNamesNoCallIsRefused) {
  ASSERT_TRUE(
      Installation::installJvm(testJvmLibrary(), install_.privateJre(), JvmFlavour::kClient));
  for (const char* choice : {"File::wirte", "file::write", "write", "File::write@0",
                             "File::write@", "File::write@two", "File::write@-1"}) {
    SCOPED_TRACE(choice);
    const LaunchResult result = runFailing(choice);
    ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
    EXPECT_EQ(result.exitCode, kExitUnknownCall);
    // Standard error is a text stream: its line end is the platform's.
    EXPECT_EQ(result.standardError, std::string(kVariable) +
                                        ": no call of the operating-system seam is named \"" +
                                        choice + "\"" + (isWindowsBuild() ? "\r\n" : "\n"));
    EXPECT_FALSE(fs::exists(logFile()));
    EXPECT_EQ(reportOf(install_.privateJre(), JvmFlavour::kClient), std::vector<std::string>{});
  }
}

// A read error part-way through an options file, the installation's or the user's, counts as its
// end: the options read until then reach the JVM, the line it cut short as far as it was read, and
// the run goes on.
TEST_F(OsFailureTest, AReadErrorPartWayThroughAnOptionsFileEndsItThere) {
  // Lines of 50 bytes, more than the first read's 16 KiB: that read ends inside line 327.
  constexpr std::size_t kLineBytes = 50;
  constexpr std::size_t kFirstRead = 16 * 1024;
  std::vector<std::string> lines;
  std::string file;
  for (std::size_t i = 0; i < 400; ++i) {
    std::string line = "-Dline" + std::to_string(i) + "=";
    line.resize(kLineBytes - 1, 'x');
    lines.push_back(line);
    file += line + "\n";
  }
  std::vector<std::string> expected(lines.begin(), lines.begin() + kFirstRead / kLineBytes);
  expected.push_back(lines[kFirstRead / kLineBytes].substr(0, kFirstRead % kLineBytes));

  ASSERT_NO_FATAL_FAILURE(setUpWorld({.privateJre = true}));
  const PlacedOutside userOptions(userDataFolder(install_) / "lumorajvmoptions.cfg");
  for (const bool usersFile : {false, true}) {
    SCOPED_TRACE(usersFile ? "lumorajvmoptions.cfg" : "jvmoptions.cfg");
    std::error_code ignored;
    fs::remove(install_.folder() / "jvmoptions.cfg", ignored);
    fs::remove(userOptions.path(), ignored);
    fs::remove(Installation::jvmLibraryPath(install_.privateJre(), JvmFlavour::kClient)
                       .parent_path() /
                   testjvm::kReportFileName,
               ignored);
    ASSERT_TRUE(usersFile ? writeFile(userOptions.path(), file) : install_.writeJvmOptions(file));

    // The options file is the run's first read.
    const LaunchResult result = runFailing("File::read@2");
    ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
    EXPECT_EQ(result.exitCode, kExitSuccess);
    // The user's file was read, up to the error: the log names it.
    const std::string named = usersFile ? ExpectedLog()
                                              .labelled("User JVM options:\n",
                                                        utf8(userOptions.path()))
                                              .str()
                                        : "";
    const std::string expectedLog =
        "\xEF\xBB\xBF" +
        withCrLf(replaced(kFullStart, "<folder>", loggedFolder(install_.folder())) + named +
                 privateJreCreated(places_));
    EXPECT_EQ(withTimeMasked(readBytes(logFile())), expectedLog);

    std::vector<std::string> given;
    for (const std::string& record : reportOf(install_.privateJre(), JvmFlavour::kClient)) {
      if (!record.starts_with("option ")) continue;
      std::optional<std::string> option = testjvm::unescapeBytes(record.substr(7));
      if (option && option->starts_with("-Dline")) given.push_back(*option);
    }
    EXPECT_EQ(given, expected);
  }
}

// A library whose identity cannot be had cannot be recognised again: a JVM library that refused
// to create the JVM is asked again by each later candidate that loads it (jrepath.cfg naming the
// same folder, then the per-user step), as it was before identities were noted.
TEST_F(OsFailureTest, WithoutIdentitiesARefusingLibraryIsAskedAgain) {
  if (messageBoxesAreWindows() && !windowsCanBeShown()) {
    GTEST_SKIP() << "no usable display: the folder prompt cannot be answered";
  }
  ASSERT_NO_FATAL_FAILURE(setUpWorld({.privateJre = true}));
  const fs::path library = Installation::jvmLibraryPath(install_.privateJre(), JvmFlavour::kClient);
  ASSERT_TRUE(Installation::writeTestJvmConfig(library, "create=refuse\n"));
  const std::string jre = utf8(fs::path(install_.privateJre()).make_preferred());
  ASSERT_TRUE(install_.writeJrePath(jre + "\n"));

  const LaunchResult result = runFailing("fileIdentity");
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitLaunchFailed);
  const std::string refused =
      "Successfully loaded library. Attempting to create JVM.\n"
      "Unable to create JVM. Unloading library.\n";
  const std::string expectedLog =
      "\xEF\xBB\xBF" +
      withCrLf(replaced(kFullStart, "<folder>", loggedFolder(install_.folder())) +
               ExpectedLog()
                   .text("Looking for Lumora private JRE.\n")
                   .labelled(ExpectedLog::kAttempt,
                             ExpectedLog::library(places_.privateJre, JvmFlavour::kClient))
                   .text(refused)
                   .text("Looking for JRE configured in install directory.\n")
                   .labelled("Path read from config file.\n", jre)
                   .labelled(ExpectedLog::kAttempt, ExpectedLog::library(jre, JvmFlavour::kClient))
                   .text(refused)
                   .text("Looking for Veltra Deployed private JRE.\n")
                   .labelled("Attempting to read vsmpreferences.txt.\n", places_.preferences)
                   .text(kPublicJreSearched)
                   .text(kUserProfile)
                   // Without a per-user file this step tries what jrepath.cfg left.
                   .labelled(ExpectedLog::kAttempt, ExpectedLog::library(jre, JvmFlavour::kClient))
                   .text(refused)
                   .text(kPromptCancelled)
                   .str());
  EXPECT_EQ(withTimeMasked(readBytes(logFile())), expectedLog);
  const std::vector<std::string> report = reportOf(install_.privateJre(), JvmFlavour::kClient);
  EXPECT_EQ(std::count(report.begin(), report.end(), "create-result -1"), 3)
      << ::testing::PrintToString(report);
}

}  // namespace
}  // namespace lumora::testing
