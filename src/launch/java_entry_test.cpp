/*
 * Tests invokeJavaMain against the test JVM library, which records each JNI call it gets in a
 * report file and fails or throws as a config file beside it asks. Each test makes a fresh JVM
 * with a single-user token, calls invokeJavaMain, then checks the records made after the JVM's
 * creation. The parameterised cases make one lookup or allocation fail. They then check three
 * things: main is not called, nothing is looked up while an error is pending, and a file string
 * already made is released.
 */
#include "launch/java_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "jre/jvm_loader.h"
#include "jvmconfig/single_user_token.h"
#include "log/diagnostic_log.h"
#include "report.h"
#include "support/temp_dir.h"
#include "support/test_libraries.h"
#include "text/text_writer.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestLibrary;
using Records = std::vector<std::string>;

// Records carry their arguments after the call's name, so a call is counted by prefix: "main"
// matches "main 2".
int countStartingWith(const Records& records, std::string_view prefix) {
  return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const std::string& r) {
    return r.starts_with(prefix);
  }));
}

// Lists the records one to a line, indented by two spaces, for a failure message.
std::string shown(const Records& records) {
  std::string text;
  for (const std::string& record : records) text += "  " + record + "\n";
  return text;
}

// A JVM made by the test JVM library, told what to do by `config`.
class JavaEntryTest : public ::testing::Test {
 protected:
  // The library is placed first because the config file goes into its folder. The token must exist
  // before invokeJavaMain, which puts it into main's arguments.
  void createJvm(const std::string& config = "") {
    library_ = testing::placeJvmLibrary(TestLibrary::kJvm, dir_.file(u"jre"));
    std::ofstream(library_.parent_path() / testjvm::kConfigFileName) << config;
    ASSERT_TRUE(makeSingleUserToken(context_));
    JvmOptionList options;
    ASSERT_TRUE(createJvmFromJre(dir_.file(u"jre"), context_, options));
  }

  // The records after the JVM's creation.
  Records calls() const {
    // Everything before the first "create-result 0" belongs to the JVM's creation. When that
    // record is missing, no records are returned, so every later check fails instead of reading
    // creation calls.
    Records report = testjvm::readReport(library_.parent_path() / testjvm::kReportFileName);
    auto created = std::find(report.begin(), report.end(), "create-result 0");
    return created == report.end() ? Records{} : Records(created + 1, report.end());
  }

  // Valid only after createJvm has made the token.
  std::string token() const { return *context_.token; }

  TempDir dir_;
  fs::path library_;
  JvmContext context_;
};

// Without a file the array has one element. No file string is made, so no "DeleteLocalRef string"
// follows.
TEST_F(JavaEntryTest, MainGetsTheTokenAlone) {
  createJvm();
  EXPECT_EQ(invokeJavaMain(context_, std::nullopt), JavaMainOutcome::kReturned);
  EXPECT_EQ(calls(), (Records{"FindClass java/lang/String",
                              "FindClass com/veltra/orbique/singleuser/Main",
                              "GetStaticMethodID main ([Ljava/lang/String;)V",
                              "NewString " + token(),
                              "NewObjectArray 1 java/lang/String init-null",
                              "SetObjectArrayElement 0 " + token(),
                              "main 1", "arg 0 " + token(),
                              "ExceptionOccurred",
                              "DeleteLocalRef array"}));
}

// The é, the CJK sign and the surrogate pair of the emoji, recorded as escapes, show that each
// UTF-16 unit reaches NewString and main unchanged.
TEST_F(JavaEntryTest, MainGetsTheTokenAndTheFileCodeUnitForCodeUnit) {
  createJvm();
  const std::u16string file = u"C:\\docs\\caf\u00e9 \u4e2d\U0001F600.lum";
  const std::string recorded = testjvm::escapeUtf16(file);
  EXPECT_EQ(invokeJavaMain(context_, file), JavaMainOutcome::kReturned);
  EXPECT_EQ(calls(), (Records{"FindClass java/lang/String",
                              "FindClass com/veltra/orbique/singleuser/Main",
                              "GetStaticMethodID main ([Ljava/lang/String;)V",
                              "NewString " + token(), "NewString " + recorded,
                              "NewObjectArray 2 java/lang/String init-null",
                              "SetObjectArrayElement 0 " + token(),
                              "SetObjectArrayElement 1 " + recorded,
                              "main 2", "arg 0 " + token(), "arg 1 " + recorded,
                              "ExceptionOccurred",
                              "DeleteLocalRef array", "DeleteLocalRef string"}));
}

// A string that cannot be made leaves its element null: main is called all the same, and no null
// reference is handed back to the JVM.
TEST_F(JavaEntryTest, StringsThatCannotBeMadeBecomeNullElements) {
  // Both NewString calls fail here, so both elements are set to null. deleteLocalRef skips null,
  // so only the array is deleted.
  createJvm("newstring=fail\n");
  EXPECT_EQ(invokeJavaMain(context_, u"file.lum"), JavaMainOutcome::kReturned);
  EXPECT_EQ(calls(), (Records{"FindClass java/lang/String",
                              "FindClass com/veltra/orbique/singleuser/Main",
                              "GetStaticMethodID main ([Ljava/lang/String;)V",
                              "NewString " + token(), "NewString file.lum",
                              "NewObjectArray 2 java/lang/String init-null",
                              "SetObjectArrayElement 0 null",
                              "SetObjectArrayElement 1 null",
                              "main 2", "arg 0 null", "arg 1 null",
                              "ExceptionOccurred",
                              "DeleteLocalRef array"}));
}

// The log is closed before it is read, so the file is complete. The text is the label, then the
// throwable's toString() on the next line, each with CR LF.
TEST_F(JavaEntryTest, AThrowingMainIsLoggedDescribedAndCleared) {
  createJvm("main=throw\n");
  const std::u16string logPath = dir_.file(u"run.log");
  ASSERT_TRUE(DiagnosticLog::open(logPath));
  EXPECT_EQ(invokeJavaMain(context_, std::nullopt), JavaMainOutcome::kThrew);
  DiagnosticLog::close();
  EXPECT_EQ(testing::readBytes(logPath),
            std::string(kUtf8ByteOrderMark) +
                "Java main() ended with an exception.\r\n"
                "java.lang.IllegalStateException: thrown by the test main\r\n");
  const Records records = calls();
  // describeThrowable runs after the exception is described and cleared, so toString and the
  // release of its characters are searched for from there.
  const auto describe = std::find(records.begin(), records.end(), "ExceptionDescribe");
  ASSERT_NE(describe, records.end());
  EXPECT_NE(std::find(describe, records.end(), "toString"), records.end());
  EXPECT_NE(std::find(describe, records.end(), "ReleaseStringChars"), records.end());
  // The throwable, its class and its string are deleted inside reportPendingException, before the
  // array. No file was passed, so nothing is deleted after the array.
  EXPECT_EQ(records.back(), "DeleteLocalRef array");
}

struct FailureCase {
  std::string config;
  std::string failingCall;  // the call whose failure stops the launch
  bool methodLookedUp;      // main was looked up before the launch stopped
  bool errorPending;        // the failure left an error pending in the JVM
};

class JavaEntryFailureTest : public JavaEntryTest,
                             public ::testing::WithParamInterface<FailureCase> {};

// Every case passes a file. Its string is made only when the launch gets past the method lookup,
// as with newarray=fail.
TEST_P(JavaEntryFailureTest, MainIsNotCalledAndNothingIsLeftBehind) {
  createJvm(GetParam().config);
  EXPECT_EQ(invokeJavaMain(context_, u"file.lum"), JavaMainOutcome::kNotLaunched);
  const Records records = calls();
  EXPECT_NE(std::find(records.begin(), records.end(), GetParam().failingCall), records.end());
  EXPECT_EQ(countStartingWith(records, "main"), 0);
  // A missing class stops the launch at once: no method is looked up with its error pending.
  EXPECT_EQ(countStartingWith(records, "pending-exception"), 0) << shown(records);
  EXPECT_EQ(countStartingWith(records, "GetStaticMethodID"), GetParam().methodLookedUp ? 1 : 0);
  // The error the JVM left pending is described and cleared before the box.
  EXPECT_EQ(countStartingWith(records, "ExceptionDescribe"), GetParam().errorPending ? 1 : 0);
  // A file string made before the array failed is released again.
  const bool madeFile = std::find(records.begin(), records.end(), "NewString file.lum") !=
                        records.end();
  // The file string's delete must appear exactly when its NewString was recorded.
  EXPECT_EQ(std::find(records.begin(), records.end(), "DeleteLocalRef string") != records.end(),
            madeFile);
}

// With both classes missing, both FindClass calls are still made, because invokeJavaMain checks
// them together. A failing NewObjectArray in the test JVM leaves no error pending, so nothing is
// described.
INSTANTIATE_TEST_SUITE_P(
    Steps, JavaEntryFailureTest,
    ::testing::Values(
        FailureCase{"mainclass=missing\n", "FindClass com/veltra/orbique/singleuser/Main", false,
                    true},
        FailureCase{"stringclass=missing\n", "FindClass java/lang/String", false, true},
        FailureCase{"stringclass=missing\nmainclass=missing\n", "FindClass java/lang/String",
                    false, true},
        FailureCase{"mainmethod=missing\n", "GetStaticMethodID main ([Ljava/lang/String;)V", true,
                    true},
        FailureCase{"newarray=fail\n", "NewObjectArray 2 java/lang/String init-null", true,
                    false}));

}  // namespace
}  // namespace lumora
