// JVM libraries that are there but cannot serve: the log says why after the library's attempt,
// and the search goes on as it does when no library is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e/launcher_test.h"
#include "e2e/log_checks.h"
#include "support/installation.h"
#include "support/library_headers.h"

namespace lumora::testing {
namespace {

constexpr char kLookingForPrivateJre[] = "Looking for Lumora private JRE.\n";
constexpr char kUnableToLoad[] = "Unable to load jvm.dll.\n";
constexpr char kCreated[] =
    "Successfully loaded library. Attempting to create JVM.\n"
    "JVM Created successfully.\n"
    "Hooray!!!\n";

std::string attempt(JvmFlavour flavour) {
  const bool client = flavour == JvmFlavour::kClient;
  const char* path = isWindowsBuild()
                         ? (client ? ".\\jre\\bin\\client\\jvm.dll" : ".\\jre\\bin\\server\\jvm.dll")
                         : (client ? "./jre/lib/client/libjvm.so" : "./jre/lib/server/libjvm.so");
  return std::string("Attempting to load jvm.dll.\n") + path + "\n";
}

// LF as CR LF, the way the log writes its texts.
std::string asLogged(std::string_view text) {
  std::string logged;
  for (const char c : text) logged += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return logged;
}

std::filesystem::path builtLibrary(const char* windowsName, const char* posixName) {
  return ownExecutableFolder() / (isWindowsBuild() ? windowsName : posixName);
}

class BrokenJvmTest : public LoggedLauncherTest {
 protected:
  std::filesystem::path clientLibrary() const {
    return Installation::jvmLibraryPath(install_.privateJre(), JvmFlavour::kClient);
  }

  // Whether the log, after its first lines, is `before`, one line of reason (exactly `reason`
  // when given), then `after`.
  ::testing::AssertionResult loggedWithReason(const std::string& before,
                                              const std::optional<std::string>& reason,
                                              const std::string& after) const {
    std::string rest;
    if (::testing::AssertionResult started = logStartsRun(log(), start_, &rest); !started) {
      return started;
    }
    const std::string head = asLogged(before);
    const std::string tail = asLogged("\n" + after);
    if (!rest.starts_with(head) || !rest.ends_with(tail) ||
        rest.size() < head.size() + tail.size()) {
      return ::testing::AssertionFailure() << "the log after its first lines is:\n" << rest;
    }
    const std::string given = rest.substr(head.size(), rest.size() - head.size() - tail.size());
    if (given.empty() || given.find_first_of("\r\n") != std::string::npos ||
        (reason && given != *reason)) {
      return ::testing::AssertionFailure() << "the reason is \"" << given << "\"";
    }
    return ::testing::AssertionSuccess();
  }
};

// A client library that does not load: its reason follows its attempt, and the server library,
// the test JVM, then creates the JVM.
struct UnloadableCase {
  const char* name;
  std::string bytes;                  // the client library file's content, or
  bool missingDependency;             // the test JVM importing from a DLL that is not there, or
  bool otherWindowsTestJvm;           // the test JVM built for the other Windows target
  std::optional<std::string> reason;  // exact where the launcher words it, else the system's
};

// The test JVM of the other Windows target (x64 beside x86), from the build folder of that
// target's preset beside this one's (build/win64 and build/win32).
std::filesystem::path otherWindowsTestJvm() {
  return ownExecutableFolder().parent_path() / (sizeof(void*) == 8 ? "win32" : "win64") /
         "testjvm.dll";
}

void PrintTo(const UnloadableCase& c, std::ostream* out) { *out << c.name; }

class UnloadableJvmTest : public BrokenJvmTest,
                          public ::testing::WithParamInterface<UnloadableCase> {};

TEST_P(UnloadableJvmTest, TheReasonFollowsTheAttemptAndTheServerLibraryIsTried) {
  const UnloadableCase& c = GetParam();
  if ((c.missingDependency || c.otherWindowsTestJvm) && !isWindowsBuild()) {
    GTEST_SKIP() << "a Windows DLL fixture";
  }
  if (c.otherWindowsTestJvm) {
    if (!std::filesystem::exists(otherWindowsTestJvm())) {
      GTEST_SKIP() << "the other Windows target's test JVM is not built (build its preset first): "
                   << otherWindowsTestJvm();
    }
    ASSERT_TRUE(Installation::installJvm(otherWindowsTestJvm(), install_.privateJre(),
                                         JvmFlavour::kClient));
  } else if (c.missingDependency) {
    ASSERT_TRUE(Installation::installJvm(builtLibrary("testjvm_needsdep.dll", ""),
                                         install_.privateJre(), JvmFlavour::kClient));
  } else {
    ASSERT_TRUE(writeFile(clientLibrary(), c.bytes));
  }
  ASSERT_TRUE(Installation::installJvm(testJvmLibrary(), install_.privateJre(),
                                       JvmFlavour::kServer));

  const LaunchResult result = loggedRun();
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  EXPECT_TRUE(loggedWithReason(kLookingForPrivateJre + attempt(JvmFlavour::kClient) + kUnableToLoad,
                               c.reason, attempt(JvmFlavour::kServer) + kCreated));
}

std::vector<UnloadableCase> unloadableCases() {
  const ForeignLibrary foreign = foreignLibrary(isWindowsBuild());
  return {
      {"OtherArchitecture", foreign.bytes, false, false, foreign.reason},
      // The same with a real library: the other Windows target's test JVM.
      {"OtherWindowsTargetsTestJvm", "", false, true, foreign.reason},
      {"NotALibrary", "This file only has the name of a library.\n", false, false, std::nullopt},
      {"MissingDependency", "", true, false,
       "A library that it needs is missing. A JRE's C runtime is looked for in its bin folder."},
  };
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, UnloadableJvmTest, ::testing::ValuesIn(unloadableCases()),
    [](const ::testing::TestParamInfo<UnloadableCase>& info) { return info.param.name; });

// A library that loads but is no JVM library ends its candidate with its own text; the next
// candidate, jrepath.cfg, creates the JVM.
TEST_F(BrokenJvmTest, ALibraryWithoutTheEntryPointIsNamedAndTheNextCandidateIsTried) {
  ASSERT_TRUE(Installation::installJvm(builtLibrary("notjvm.dll", "libnotjvm.so"),
                                       install_.privateJre(), JvmFlavour::kClient));
  const std::filesystem::path otherJre = install_.makeFolder(u"other-jre");
  ASSERT_TRUE(Installation::installJvm(testJvmLibrary(), otherJre, JvmFlavour::kClient));
  ASSERT_TRUE(install_.writeJrePath(utf8(otherJre) + "\n"));

  const LaunchResult result = loggedRun();
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  std::string rest;
  ASSERT_TRUE(logStartsRun(log(), start_, &rest));
  EXPECT_TRUE(rest.starts_with(asLogged(
      kLookingForPrivateJre + attempt(JvmFlavour::kClient) +
      "Successfully loaded library. Attempting to create JVM.\n"
      "Library does not export JNI_CreateJavaVM. Unloading library.\n"
      "Looking for JRE configured in install directory.\n")))
      << rest;
  EXPECT_TRUE(rest.ends_with(asLogged(kCreated))) << rest;
}

}  // namespace
}  // namespace lumora::testing
