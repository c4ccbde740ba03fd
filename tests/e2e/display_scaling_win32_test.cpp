// Crisp windows on scaled displays: for a runtime of Java 9 or later the launcher declares the
// process per-monitor DPI aware once the JVM exists and before main runs; for an older or unknown
// runtime, or when jvmoptions.cfg turns it off, it makes no such call. Wine's relay trace shows
// which of the system's functions the launcher called, and where between the test JVM's marks.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/expected_log.h"
#include "e2e/launcher_test.h"
#include "e2e/log_checks.h"
#include "support/installation.h"
#include "support/launcher_run.h"

namespace lumora::testing {
namespace {

using Events = std::vector<std::string>;

constexpr wchar_t kDebugKey[] = L"Software\\Wine\\Debug";
constexpr wchar_t kRelayInclude[] = L"RelayInclude";
// The functions the trace shows: the three ways of declaring DPI awareness, and the call the test
// JVM marks its steps with.
constexpr wchar_t kTracedFunctions[] =
    L"SetProcessDpiAwarenessContext;SetProcessDpiAwareness;SetProcessDPIAware;"
    L"OutputDebugStringA";

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 as the trace prints it: a pointer-sized -4, the same
// width here as in the launcher, which is built for the same target.
const std::uintptr_t kPerMonitorV2 = static_cast<std::uintptr_t>(-4);

// The relay trace's calls as events: "created" and "main" (the test JVM's marks), "context(v2)",
// "shcore(per-monitor)", "aware"; anything else of the traced functions as it is printed.
std::optional<std::string> eventOf(std::string_view line) {
  const std::size_t call = line.find(":Call ");
  if (call == std::string_view::npos) return std::nullopt;
  line.remove_prefix(call + 6);
  line = line.substr(0, line.find(" ret="));
  const std::size_t open = line.find('(');
  const std::size_t dot = line.rfind('.', open);
  if (open == std::string_view::npos || dot == std::string_view::npos) return std::nullopt;
  const std::string_view name = line.substr(dot + 1, open - dot - 1);
  const std::string_view argument = line.substr(open + 1, line.rfind(')') - open - 1);
  if (name == "OutputDebugStringA") {
    if (argument.find("\"testjvm: created\"") != std::string_view::npos) return "created";
    if (argument.find("\"testjvm: main\"") != std::string_view::npos) return "main";
  } else if (name == "SetProcessDpiAwarenessContext") {
    if (std::stoull(std::string(argument), nullptr, 16) == kPerMonitorV2) return "context(v2)";
  } else if (name == "SetProcessDpiAwareness") {
    if (std::stoull(std::string(argument), nullptr, 16) == 2) return "shcore(per-monitor)";
  } else if (name == "SetProcessDPIAware") {
    return "aware";
  } else {
    return std::nullopt;
  }
  return std::string(line);
}

Events eventsOf(const std::string& trace) {
  Events events;
  std::size_t from = 0;
  while (from < trace.size()) {
    std::size_t end = trace.find('\n', from);
    if (end == std::string::npos) end = trace.size();
    const std::string_view line = std::string_view(trace).substr(from, end - from);
    if (std::optional<std::string> event = eventOf(line)) events.push_back(*event);
    from = end + 1;
  }
  return events;
}

// The file where Wine writes its messages about the programs this one starts, the relay trace
// among them: the standard error that tests/wine/run.sh gave this program on Wine's side.
std::optional<std::filesystem::path> wineErrorsFile() {
  const char* path = std::getenv("LUMORA_WINE_ERRORS");
  if (path == nullptr || *path != '/') return std::nullopt;
  return std::filesystem::path("Z:" + std::string(path)).make_preferred();
}

std::string bytesFrom(const std::filesystem::path& file, std::uintmax_t offset) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether this system refuses the per-monitor v2 context as an invalid parameter (Windows 10
// before 1703, Wine 8) rather than taking it or finding the awareness set already: the launcher
// then goes on to shcore's call.
bool refusesPerMonitorV2() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  const auto setContext = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (setContext == nullptr) return false;
  return !setContext(reinterpret_cast<HANDLE>(kPerMonitorV2)) &&
         GetLastError() == ERROR_INVALID_PARAMETER;
}

class DisplayScalingTest : public LoggedLauncherTest {
 protected:
  // Wine reads which functions to trace from the prefix's registry; the setting is taken away
  // again afterwards, so that no other test's trace changes.
  void SetUp() override {
    LoggedLauncherTest::SetUp();
    if (!trace_) GTEST_SKIP() << "not run by tests/wine/run.sh: Wine's trace cannot be read";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kDebugKey, kRelayInclude, REG_SZ,
                              kTracedFunctions, sizeof kTracedFunctions),
              ERROR_SUCCESS);
    ASSERT_TRUE(Installation::installJvm(testJvmLibrary(), install_.privateJre(),
                                         JvmFlavour::kClient));
    ASSERT_TRUE(Installation::writeTestJvmConfig(
        Installation::jvmLibraryPath(install_.privateJre(), JvmFlavour::kClient), "marks=trace\n"));
  }
  void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, kDebugKey, kRelayInclude); }

  // A logged run under Wine's relay trace, with `environment` on top; the events of its trace.
  Events tracedRun(std::vector<EnvironmentChange> environment = {}) {
    LaunchRequest request;
    request.arguments = {u"-log:run.log"};
    request.environment = std::move(environment);
    request.environment.push_back({"WINEDEBUG", "+relay"});
    start_.folder = loggedFolder(install_.folder());
    start_.notBefore = std::time(nullptr);
    std::error_code error;
    const std::uintmax_t before = std::filesystem::file_size(*trace_, error);
    const LaunchResult result = runLauncher(install_, request);
    start_.notAfter = std::time(nullptr);
    EXPECT_TRUE(result.finished) << ::testing::PrintToString(result);
    EXPECT_EQ(result.exitCode, kExitSuccess);
    return eventsOf(bytesFrom(*trace_, error ? 0 : before));
  }

  const std::optional<std::filesystem::path> trace_ = wineErrorsFile();
};

// The log of a run that created the JVM from the private JRE and called main.
std::string createdLog() {
  return ExpectedLog().text("Looking for Lumora private JRE.\n").jvmCreatedIn(".\\jre").str();
}

// The release file where a runtime keeps it (jre/release), or, for a Java 8 JDK's runtime, in the
// folder above (here the installation folder); the lines of jvmoptions.cfg.
struct Case {
  const char* runtime;
  const char* releaseFile;  // relative to the installation folder; null: none anywhere
  const char* release;
  const char* options;
  bool declared;
};

const Case kCases[] = {
    {"17", "jre/release", "IMPLEMENTOR=\"Eclipse Adoptium\"\nJAVA_VERSION=\"17.0.9\"\n", "",
     true},
    {"9", "jre/release", "JAVA_VERSION=\"9\"\r\nOS_NAME=\"Windows\"\r\n", "-Xmx64m\n", true},
    {"21, turned off", "jre/release", "JAVA_VERSION=\"21.0.2\"\n",
     "-Xmx64m\r\n-Dsun.java2d.dpiaware=false\r\n", false},
    {"17, another value", "jre/release", "JAVA_VERSION=\"17.0.9\"\n",
     "-Dsun.java2d.dpiaware=true\n-Dsun.java2d.dpiaware=false \n", true},
    {"1.8 in a JDK", "release", "JAVA_VERSION=\"1.8.0_402\"\n", "", false},
    {"1.8", "jre/release", "JAVA_VERSION=\"1.8.0_402\"\n", "", false},
    {"no release file", nullptr, "", "", false},
    {"release file without a version", "jre/release", "IMPLEMENTOR=\"Someone\"\n", "", false},
};

TEST_F(DisplayScalingTest, DeclaredAfterTheCreationAndBeforeMainOnlyForJava9AndLater) {
  const Events declared = refusesPerMonitorV2()
                              ? Events{"created", "context(v2)", "shcore(per-monitor)", "main"}
                              : Events{"created", "context(v2)", "main"};
  const Events undeclared{"created", "main"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.runtime);
    std::filesystem::remove(install_.folder() / "release");
    std::filesystem::remove(install_.privateJre() / "release");
    if (c.releaseFile != nullptr) {
      ASSERT_TRUE(writeFile(install_.folder() / c.releaseFile, c.release));
    }
    ASSERT_TRUE(install_.writeJvmOptions(c.options));
    EXPECT_EQ(tracedRun(), c.declared ? declared : undeclared);
    // Nothing of it is logged.
    EXPECT_TRUE(logIs(log(), start_, createdLog()));
  }
}

// The seam refuses the declaration (its fault point: no call of the system is made, as when every
// one is refused): the launch goes on to main, and the log is the same.
TEST_F(DisplayScalingTest, ARefusedDeclarationLeavesTheLaunchAndTheLogAsTheyWere) {
  ASSERT_TRUE(writeFile(install_.privateJre() / "release", "JAVA_VERSION=\"17.0.9\"\n"));
  EXPECT_EQ(tracedRun({{"LUMORA_FAIL_OS_CALL", "declarePerMonitorDpiAwareness"}}),
            (Events{"created", "main"}));
  EXPECT_TRUE(logIs(log(), start_, createdLog()));
}

}  // namespace
}  // namespace lumora::testing
