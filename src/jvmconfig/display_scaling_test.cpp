/*
 * Checks the DPI decision against a table of feature versions and option lists, including
 * near-miss spellings of the opt-out line.
 */
#include "jvmconfig/display_scaling.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(DisplayScalingTest, OnlyForAScalingToolkitNotTurnedOff) {
  struct Case {
    std::optional<int> feature;
    std::vector<std::string> options;
    bool wanted;
  };
  // Each row holds a feature version (nullopt for an unknown runtime), the option lines and the
  // expected answer; 8 and unknown stay off whatever the options say.
  const Case kCases[] = {
      {17, {}, true},
      {9, {"-Djava.class.path=a.jar", "-Xmx512m"}, true},
      {21, {"-Dsun.java2d.dpiaware=true"}, true},
      {8, {}, false},
      {8, {"-Dsun.java2d.dpiaware=true"}, false},
      {std::nullopt, {}, false},
      {17, {"-Xmx512m", "-Dsun.java2d.dpiaware=false"}, false},
      {9, {"-Dsun.java2d.dpiaware=false", "-Dsun.java2d.dpiaware=true"}, false},
      // Only the exact line turns it off.
      {17, {"-Dsun.java2d.dpiaware=false "}, true},
      {17, {" -Dsun.java2d.dpiaware=false"}, true},
      {17, {"-Dsun.java2d.dpiaware=FALSE"}, true},
      {17, {"-Dsun.java2d.uiScale=1"}, true},
  };
  for (const Case& c : kCases) {
    // The failure message prints an unknown version as 0.
    EXPECT_EQ(wantsPerMonitorDpiAwareness(JreRelease{c.feature}, c.options), c.wanted)
        << c.feature.value_or(0) << " " << ::testing::PrintToString(c.options);
  }
}

}  // namespace
}  // namespace lumora
