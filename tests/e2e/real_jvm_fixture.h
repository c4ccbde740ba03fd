// A launcher test with the machine's own JDK: skipped when the build found none, and, in the
// AddressSanitizer build, with the sanitizer's options set so that a real JVM can run under it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/launcher_test.h"

namespace lumora::testing {

// The JDK's home folder, when the build found one.
#if defined(LUMORA_JAVA_HOME)
inline constexpr std::string_view kJavaHome = LUMORA_JAVA_HOME;
#else
inline constexpr std::string_view kJavaHome;
#endif

class RealJvmLauncherTest : public LoggedLauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    if (HasFatalFailure()) return;
    if (kJavaHome.empty()) GTEST_SKIP() << "no JDK was found when this program was built";
#if defined(__SANITIZE_ADDRESS__)
    // A real JVM takes SIGSEGV for its own ends, and LeakSanitizer's end-of-process scan stops
    // its threads and crashes on them; the launcher's leaks are checked with the test JVM.
    const char* options = std::getenv("ASAN_OPTIONS");
    savedAsanOptions_ = options ? std::optional<std::string>(options) : std::nullopt;
    const std::string jvmFriendly =
        (options ? std::string(options) + ":" : std::string()) + "detect_leaks=0:handle_segv=0";
    setenv("ASAN_OPTIONS", jvmFriendly.c_str(), 1);
    asanOptionsChanged_ = true;
#endif
  }

  void TearDown() override {
#if defined(__SANITIZE_ADDRESS__)
    if (!asanOptionsChanged_) return;
    if (savedAsanOptions_) {
      setenv("ASAN_OPTIONS", savedAsanOptions_->c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
#endif
  }

 private:
  bool asanOptionsChanged_ = false;
  std::optional<std::string> savedAsanOptions_;
};

}  // namespace lumora::testing
