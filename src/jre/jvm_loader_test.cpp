#include "jre/jvm_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "log/diagnostic_log.h"
#include "platform/os.h"
#include "platform/path.h"
#include "report.h"
#include "support/library_headers.h"
#include "support/temp_dir.h"
#include "support/test_libraries.h"
#include "text/text_writer.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using testing::placeJvmLibrary;
using testing::TempDir;
using testing::TestLibrary;
using Records = std::vector<std::string>;

// The log bytes that a sequence of texts gives.
std::string logged(std::initializer_list<std::u16string_view> texts) {
  std::string bytes(kUtf8ByteOrderMark);
  for (std::u16string_view text : texts) bytes += encodeTextForFile(text);
  return bytes;
}

Records reportBeside(const fs::path& library) {
  return testjvm::readReport(library.parent_path() / testjvm::kReportFileName);
}

void configure(const fs::path& library, const std::string& config) {
  std::ofstream(library.parent_path() / testjvm::kConfigFileName) << config;
}

class JvmLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(DiagnosticLog::open(logPath())); }
  void TearDown() override { DiagnosticLog::close(); }

  std::u16string logPath() const { return dir_.file(u"run.log"); }
  std::string log() {
    DiagnosticLog::close();
    return testing::readBytes(logPath());
  }
  std::u16string jre() const { return dir_.file(u"jre"); }
  std::u16string library(std::u16string folder, bool server) const {
    pathAppend(folder, server ? os::kServerJvmLibrary : os::kClientJvmLibrary);
    return folder;
  }
  bool create() {
    options_.append("-Dfirst=1");
    options_.append("-Dsecond=\xE9");
    return createJvmFromJre(jre(), context_, options_);
  }

  TempDir dir_;
  JvmContext context_;
  JvmOptionList options_;
};

TEST_F(JvmLoaderTest, TriesTheServerLibraryWhenNoClientLibraryLoads) {
  const fs::path server = placeJvmLibrary(TestLibrary::kJvm, jre(), /*server=*/true);
  ASSERT_TRUE(create());
  EXPECT_NE(context_.vm, nullptr);
  EXPECT_NE(context_.env, nullptr);
  EXPECT_EQ(log(), logged({u"Attempting to load jvm.dll.\n", library(jre(), false), u"\n",
                           u"Attempting to load jvm.dll.\n", library(jre(), true), u"\n",
                           u"Successfully loaded library. Attempting to create JVM.\n",
                           u"JVM Created successfully.\n", u"Hooray!!!\n"}));
  // The options reach the JVM byte for byte; the library that created it stays loaded.
  EXPECT_EQ(reportBeside(server),
            (Records{"attach", "create version=00010006 ignoreUnrecognized=1 nOptions=2",
                     "option -Dfirst=1", "option -Dsecond=\\xE9", "create-result 0"}));
}

TEST_F(JvmLoaderTest, ARefusedCreationUnloadsTheClientLibraryAndSkipsTheServer) {
  const fs::path client = placeJvmLibrary(TestLibrary::kJvm, jre());
  const fs::path server = placeJvmLibrary(TestLibrary::kJvm, jre(), /*server=*/true);
  configure(client, "create=refuse\n");
  EXPECT_FALSE(create());
  EXPECT_EQ(context_.vm, nullptr);
  EXPECT_EQ(context_.env, nullptr);
  EXPECT_EQ(log(), logged({u"Attempting to load jvm.dll.\n", library(jre(), false), u"\n",
                           u"Successfully loaded library. Attempting to create JVM.\n",
                           u"Unable to create JVM. Unloading library.\n"}));
  const Records report = reportBeside(client);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.front(), "attach");
  EXPECT_EQ(report.back(), "detach");
  EXPECT_TRUE(reportBeside(server).empty());
}

// The same options would fail the same way, and a real JVM does not survive a second creation.
TEST_F(JvmLoaderTest, ALibraryInWhichACreationFailedIsNotAskedAgain) {
  const fs::path client = placeJvmLibrary(TestLibrary::kJvm, jre());
  configure(client, "create=refuse\n");
  EXPECT_FALSE(create());

  // The same file through another spelling of its folder: loaded, logged as refused, not asked.
  const std::u16string sameFolder = jre() + os::kPathSeparator + u".";
  DiagnosticLog::close();
  ASSERT_TRUE(DiagnosticLog::open(logPath()));
  EXPECT_FALSE(createJvmFromJre(sameFolder, context_, options_));
  EXPECT_EQ(context_.vm, nullptr);
  EXPECT_EQ(log(), logged({u"Attempting to load jvm.dll.\n", library(sameFolder, false), u"\n",
                           u"Successfully loaded library. Attempting to create JVM.\n",
                           u"Unable to create JVM. Unloading library.\n"}));
  const Records report = reportBeside(client);
  EXPECT_EQ(std::count(report.begin(), report.end(), "create-result -1"), 1);
  EXPECT_EQ(std::count(report.begin(), report.end(), "attach"), 2);
  EXPECT_EQ(std::count(report.begin(), report.end(), "detach"), 2);

  // A copy of it is another file, and is asked.
  const std::u16string otherJre = dir_.file(u"other");
  const fs::path copy = placeJvmLibrary(TestLibrary::kJvm, otherJre);
  ASSERT_TRUE(DiagnosticLog::open(logPath()));
  EXPECT_TRUE(createJvmFromJre(otherJre, context_, options_));
  EXPECT_NE(context_.vm, nullptr);
  const Records copyReport = reportBeside(copy);
  EXPECT_EQ(std::count(copyReport.begin(), copyReport.end(), "create-result 0"), 1);
}

// What the runtime says of itself is kept for the JVM created, never for a candidate that failed.
TEST_F(JvmLoaderTest, TheRuntimeOfTheCreatedJvmIsKnown) {
  configure(placeJvmLibrary(TestLibrary::kJvm, jre()), "create=refuse\n");
  dir_.write(u"jre/release", "JAVA_VERSION=\"17.0.9\"\n");
  EXPECT_FALSE(create());
  EXPECT_EQ(context_.jre.featureVersion, std::nullopt);

  const std::u16string otherJre = dir_.file(u"jdk8/jre");
  placeJvmLibrary(TestLibrary::kJvm, otherJre);
  dir_.write(u"jdk8/release", "JAVA_VERSION=\"1.8.0_402\"\n");
  EXPECT_TRUE(createJvmFromJre(otherJre, context_, options_));
  EXPECT_EQ(context_.jre.featureVersion, 8);
}

// A library that writes the handles and then reports failure must not look like a created JVM.
TEST_F(JvmLoaderTest, HandlesLeftByAFailedCreationAreCleared) {
  const fs::path client = placeJvmLibrary(TestLibrary::kJvm, jre());
  configure(client, "create=refuse-written\n");
  EXPECT_FALSE(create());
  EXPECT_EQ(context_.vm, nullptr);
  EXPECT_EQ(context_.env, nullptr);
  const Records report = reportBeside(client);
  EXPECT_NE(std::find(report.begin(), report.end(), "create-result -1"), report.end());
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), "detach");
}

TEST_F(JvmLoaderTest, ALibraryWithoutTheEntryPointIsUnloaded) {
  const fs::path client = placeJvmLibrary(TestLibrary::kNotJvm, jre());
  placeJvmLibrary(TestLibrary::kJvm, jre(), /*server=*/true);
  EXPECT_FALSE(create());
  EXPECT_EQ(log(), logged({u"Attempting to load jvm.dll.\n", library(jre(), false), u"\n",
                           u"Successfully loaded library. Attempting to create JVM.\n",
                           u"Library does not export JNI_CreateJavaVM. Unloading library.\n"}));
  EXPECT_EQ(reportBeside(client), (Records{"attach", "detach"}));
}

// A client library file that is there but does not load: the reason follows its attempt, and the
// server library is tried as when the client one is absent.
struct BrokenLibraryCase {
  const char* name;
  std::string bytes;        // the file's content, or
  bool needsMissingDependency;  // the test JVM importing from a DLL that is not there (Windows)
  std::optional<std::string> reason;  // exact where the launcher words it, else the system's
};

TEST_F(JvmLoaderTest, ALibraryThatIsThereButDoesNotLoadIsGivenAReason) {
  const bool windows = testing::onWindows();
  const testing::ForeignLibrary foreign = testing::foreignLibrary(windows);
  std::vector<BrokenLibraryCase> cases = {
      {"another architecture", foreign.bytes, false, foreign.reason},
      {"text", "This is not a library, although it has the name of one.\n", false, std::nullopt},
      {"empty", "", false, std::nullopt},
  };
  if (windows) {
    // No test leaves lumoradep.dll loaded (once loaded, Windows would resolve the import by its
    // name and the dependency would not be missing), so this passes in any order.
    cases.push_back({"missing dependency", "", true,
                     "A library that it needs is missing. A JRE's C runtime is looked for in its "
                     "bin folder."});
  }
  char16_t folderName = u'a';
  for (const BrokenLibraryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own: a library that created a JVM stays loaded and creates no second one.
    const std::u16string folder = dir_.file(std::u16string(u"jre-") + folderName++);
    if (c.needsMissingDependency) {
      placeJvmLibrary(TestLibrary::kJvmNeedingDependency, folder);
    } else {
      dir_.write(library(folder, false), c.bytes);  // an absolute path replaces the folder
    }
    placeJvmLibrary(TestLibrary::kJvm, folder, /*server=*/true);
    DiagnosticLog::close();
    ASSERT_TRUE(DiagnosticLog::open(logPath()));
    EXPECT_TRUE(createJvmFromJre(folder, context_, options_));

    const std::string before = logged({u"Attempting to load jvm.dll.\n", library(folder, false),
                                       u"\n", u"Unable to load jvm.dll.\n"});
    const std::string after = logged({u"\n", u"Attempting to load jvm.dll.\n",
                                      library(folder, true), u"\n",
                                      u"Successfully loaded library. Attempting to create JVM.\n",
                                      u"JVM Created successfully.\n", u"Hooray!!!\n"})
                                  .substr(kUtf8ByteOrderMark.size());
    const std::string text = log();
    ASSERT_TRUE(text.starts_with(before) && text.ends_with(after)) << text;
    const std::string reason =
        text.substr(before.size(), text.size() - before.size() - after.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    if (c.reason) {
      EXPECT_EQ(reason, *c.reason);
    }
  }
}

TEST_F(JvmLoaderTest, AFolderWithoutLibrariesLogsBothAttempts) {
  EXPECT_FALSE(create());
  EXPECT_EQ(log(), logged({u"Attempting to load jvm.dll.\n", library(jre(), false), u"\n",
                           u"Attempting to load jvm.dll.\n", library(jre(), true), u"\n"}));
}

TEST_F(JvmLoaderTest, FormsTheLibraryPathsLikeThePathHelpers) {
  const std::u16string separator(1, os::kPathSeparator);
  const struct {
    std::u16string folder, client;
  } cases[] = {
      {u"jre" + separator, u"jre" + separator + std::u16string(os::kClientJvmLibrary)},
      {u"", std::u16string(os::kClientJvmLibrary)},
      // Too long for the library's path: the folder is logged as it is and nothing is loaded.
      {std::u16string(250, u'a'), std::u16string(250, u'a')},
  };
  for (const auto& c : cases) {
    DiagnosticLog::close();
    ASSERT_TRUE(DiagnosticLog::open(logPath()));
    EXPECT_FALSE(createJvmFromJre(c.folder, context_, options_));
    EXPECT_TRUE(log().starts_with(logged({u"Attempting to load jvm.dll.\n", c.client, u"\n"})));
  }
}

TEST_F(JvmLoaderTest, AJvmLibraryFindsDependenciesInTheRuntimesBinFolder) {
  if (!testing::onWindows()) GTEST_SKIP() << "only Windows runtimes keep DLLs in their bin folder";
  const fs::path client = placeJvmLibrary(TestLibrary::kJvmNeedingDependency, jre());
  testing::placeLibrary(TestLibrary::kDependency,
                        fs::path(jre()) / "bin" / testing::libraryFileName(TestLibrary::kDependency));
  // The JVM is refused after the call into the dependency, so that the library is unloaded and
  // lumoradep.dll with it: a library that created a JVM would stay loaded for good, and with it
  // the dependency, which the missing-dependency case above must not find.
  configure(client, "create=refuse\n");
  EXPECT_FALSE(create());
  const Records report = reportBeside(client);
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[1], "dependency 42");
}

}  // namespace
}  // namespace lumora
