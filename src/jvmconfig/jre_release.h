// What a Java runtime says of itself in the `release` file that runtimes carry at the top of
// their folder (lines such as JAVA_VERSION="17.0.9"). The launcher decides from it what the
// runtime can do: whether its toolkit scales with the display, whether it can keep class data.
#pragma once

#include <optional>
#include <string_view>

namespace lumora {

struct JreRelease {
  // The feature version (8 for "1.8.0_402", 17 for "17.0.9"); nothing when unknown.
  std::optional<int> featureVersion;
  // The JVM is OpenJ9 (JVM_VARIANT names it); a file without that line is HotSpot's.
  bool openJ9 = false;

  // Whether the runtime is known to be of `feature` or later; an unknown one counts as older.
  bool atLeast(int feature) const { return featureVersion && *featureVersion >= feature; }
};

// Reads the `release` file of `jreFolder`, or, when that folder has nothing of that name, of its
// parent (a Java 8 JDK holds its runtime in its `jre` folder and the file beside it). A `release`
// in the folder that cannot be read (a folder of that name, a file that cannot be opened) or that
// is malformed or oversized gives an unknown version, and the parent's file is not read then;
// reading never fails the run.
JreRelease readJreRelease(std::u16string_view jreFolder);

// The feature version that a JAVA_VERSION value gives ("1.8.0_402" is 8, "9" is 9, "21.0.2" is
// 21, quotes around it allowed); nothing when it does not start with a version number.
std::optional<int> parseFeatureVersion(std::u16string_view value);

}  // namespace lumora
