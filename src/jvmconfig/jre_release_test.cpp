/*
 * Tests version parsing on JAVA_VERSION values, and folder reading on release files written into a
 * temporary folder. The folder table covers files as runtimes write them and the fallback to a
 * parent folder's file. It also covers files that give an unknown version without the parent being
 * consulted.
 */
#include "jvmconfig/jre_release.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace lumora {
namespace {

using testing::TempDir;

TEST(JreReleaseTest, FeatureVersionOfRealValues) {
  struct Case {
    std::u16string_view value;
    std::optional<int> feature;
  };
  // The rejected rows: five digits exceed takeNumber's four, "1." has no number after the dot,
  // zero is refused, "17x" has a follower outside . _ + -, a leading space gives no digits, and an
  // unbalanced quote is not stripped.
  static constexpr Case kCases[] = {
      {u"\"1.8.0_402\"", 8},  {u"\"1.7.0\"", 7},      {u"\"9\"", 9},
      {u"\"9.0.4\"", 9},      {u"\"11.0.22\"", 11},   {u"\"17.0.9\"", 17},
      {u"\"21.0.2\"", 21},    {u"\"22-ea\"", 22},     {u"\"17.0.15+6\"", 17},
      {u"17.0.9", 17},        {u"\"\"", std::nullopt}, {u"\"abc\"", std::nullopt},
      {u"\"1.\"", std::nullopt}, {u"\"0\"", std::nullopt}, {u"\"17x\"", std::nullopt},
      {u"\"99999\"", std::nullopt}, {u"\" 17\"", std::nullopt}, {u"\"17.0.9", std::nullopt},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(parseFeatureVersion(c.value), c.feature)
        << std::string(c.value.begin(), c.value.end());
  }
}

// Whole files as runtimes write them, and files that are not a runtime's.
TEST(JreReleaseTest, ReadsTheFileOfTheFolderOrItsParent) {
  TempDir dir;
  // The MODULES line of 1000 characters stays under the 4096-unit line limit, so this file is read
  // whole.
  const std::string jdk17 =
      "IMPLEMENTOR=\"Debian\"\nJAVA_RUNTIME_VERSION=\"17.0.15+6-Debian-1deb12u1\"\n"
      "JAVA_VERSION=\"17.0.15\"\nJAVA_VERSION_DATE=\"2025-04-15\"\nMODULES=\"" +
      std::string(1000, 'm') + "\"\nOS_ARCH=\"x86_64\"\n";
  dir.write(u"jdk17/release", jdk17);
  // The CRLF endings work because readReleaseLine drops the carriage return before testing the
  // prefix; the jre folder exists only through the file written below it.
  dir.write(u"jdk8/release", "JAVA_VERSION=\"1.8.0_402\"\r\nOS_NAME=\"Windows\"\r\n");
  dir.write(u"jdk8/jre/bin/keep", "");
  dir.write(u"openj9/release",
            "JAVA_VERSION=\"17.0.9\"\nJVM_VARIANT=\"Openj9\"\nJVM_VERSION=\"0.41.0\"\n");
  dir.write(u"hotspot21/release", "JAVA_VERSION=\"21.0.2\"\nJVM_VARIANT=\"Hotspot\"\n");
  dir.write(u"nofile/bin/keep", "");
  dir.write(u"noline/release", "IMPLEMENTOR=\"Someone\"\n");
  // The 0xFF byte makes the line malformed, so it is skipped; the file still counts as read and
  // the version stays unknown.
  dir.write(u"badbytes/release", "JAVA_VERSION=\"17\xff\"\n");
  std::string huge = "JAVA_VERSION=\"17\"\n";
  // 20000 lines of 10 units make 200000 units, past the 65536-unit file limit.
  for (int i = 0; i < 20000; ++i) huge += "OTHER=\"x\"\n";
  dir.write(u"huge/release", huge);
  // A first line of 5000 units fills a 4096-unit piece without a line feed, so the file is
  // unusable.
  dir.write(u"longline/release", std::string(5000, 'x') + "\nJAVA_VERSION=\"17\"\n");
  // The leading space defeats the prefix match.
  dir.write(u"indented/release", " JAVA_VERSION=\"17\"\n");
  // Under a JDK of Java 11: a runtime folder without a file reads the JDK's; one whose release is
  // a folder, or a file that cannot be opened (FE FF first), is unknown, not the JDK's.
  dir.write(u"jdk11/release", "JAVA_VERSION=\"11.0.22\"\n");
  dir.write(u"jdk11/jre/bin/keep", "");
  dir.write(u"jdk11/folder/release/keep", "");
  dir.write(u"jdk11/unopenable/release", "\xFE\xFFJAVA_VERSION=\"17\"\n");

  struct Case {
    std::u16string_view folder;
    std::optional<int> feature;
    bool openJ9;
  };
  static constexpr Case kCases[] = {
      {u"jdk17", 17, false},        {u"jdk17/", 17, false},      {u"jdk8/jre", 8, false},
      {u"openj9", 17, true},        {u"hotspot21", 21, false},   {u"nofile", std::nullopt, false},
      {u"noline", std::nullopt, false}, {u"badbytes", std::nullopt, false},
      {u"huge", std::nullopt, false},   {u"longline", std::nullopt, false},
      {u"indented", std::nullopt, false}, {u"absent", std::nullopt, false},
      {u"jdk11/jre", 11, false},    {u"jdk11/folder", std::nullopt, false},
      {u"jdk11/unopenable", std::nullopt, false},
  };
  for (const Case& c : kCases) {
    std::u16string folder = dir.file(c.folder);
    const JreRelease release = readJreRelease(folder);
    EXPECT_EQ(release.featureVersion, c.feature) << dir.path().string() << " "
                                                 << std::string(c.folder.begin(), c.folder.end());
    EXPECT_EQ(release.openJ9, c.openJ9) << std::string(c.folder.begin(), c.folder.end());
  }
}

TEST(JreReleaseTest, UnknownCountsAsOlder) {
  EXPECT_FALSE(JreRelease{}.atLeast(1));
  EXPECT_TRUE(JreRelease{9}.atLeast(9));
  EXPECT_FALSE(JreRelease{8}.atLeast(9));
}

}  // namespace
}  // namespace lumora
