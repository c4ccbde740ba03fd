/*
 * Checks the rules of class_data against tables of expected results. It covers the way chosen for
 * each runtime and option list, and the base archives named under each setting and environment. It
 * also covers how archive names react to each input with and without stamps, and which cache files
 * tidying removes. Each table row is checked on its own, with its inputs printed on failure so a
 * broken row can be found.
 */
#include "jvmconfig/class_data.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumora {
namespace {

// An unknown release when `feature` is nullopt; OpenJ9 is off unless asked.
JreRelease release(std::optional<int> feature, bool openJ9 = false) { return {feature, openJ9}; }

TEST(ClassDataTest, WayByOptionsAndRuntime) {
  const std::string line(kAutoArchiveLine);
  struct Case {
    std::vector<std::string> options;
    JreRelease jre;
    ClassDataWay way;
  };
  // Rows by runtime: 13 to 18 are launcher-kept, 19 to 24 JVM-kept, and 25 and 26 use the AOT
  // cache. Below 13, unknown or OpenJ9 are unsupported. AOT options and -Xshare:auto count as the
  // maker's own only from 25.
  const Case kCases[] = {
      {{"-Xmx1g"}, release(17), ClassDataWay::kNotAsked},
      {{"-XX:+AutoCreateSharedArchive "}, release(17), ClassDataWay::kNotAsked},
      {{line}, release(17), ClassDataWay::kLauncherKeeps},
      {{line}, release(13), ClassDataWay::kLauncherKeeps},
      {{line}, release(18), ClassDataWay::kLauncherKeeps},
      {{line}, release(19), ClassDataWay::kJvmKeeps},
      {{line}, release(24), ClassDataWay::kJvmKeeps},
      {{line}, release(25), ClassDataWay::kAotCache},
      {{line}, release(26), ClassDataWay::kAotCache},
      {{line}, release(25, true), ClassDataWay::kUnsupported},
      {{line, "-Xshare:auto"}, release(25), ClassDataWay::kMakersOwn},
      {{line, "-XX:AOTCache=/a.aot"}, release(25), ClassDataWay::kMakersOwn},
      {{line, "-XX:+AOTClassLinking"}, release(25), ClassDataWay::kMakersOwn},
      {{line, "-XX:DumpLoadedClassList=/a.lst"}, release(25), ClassDataWay::kMakersOwn},
      {{line, "-XX:AOTCache=/a.aot"}, release(21), ClassDataWay::kJvmKeeps},
      {{line}, release(12), ClassDataWay::kUnsupported},
      {{line}, release(8), ClassDataWay::kUnsupported},
      {{line}, release(std::nullopt), ClassDataWay::kUnsupported},
      {{line}, release(17, true), ClassDataWay::kUnsupported},
      {{line}, release(21, true), ClassDataWay::kUnsupported},
      {{line, "-Xshare:off"}, release(17), ClassDataWay::kMakersOwn},
      {{"-XX:SharedArchiveFile=/a.jsa", line}, release(21), ClassDataWay::kMakersOwn},
      {{line, "-XX:ArchiveClassesAtExit=/a.jsa"}, release(17), ClassDataWay::kMakersOwn},
      {{line, "-Xshare:auto"}, release(17), ClassDataWay::kLauncherKeeps},
  };
  for (const Case& c : kCases) {
    // The failure message shows only the first option and the feature version, 0 for unknown.
    EXPECT_EQ(classDataWay(c.options, c.jre), c.way)
        << c.options.front() << " " << c.jre.featureVersion.value_or(0);
  }
  // 19 is the first release shown passing the line; OpenJ9 and an unknown release do not.
  EXPECT_TRUE(passesAutoArchiveLine(release(19)));
  EXPECT_FALSE(passesAutoArchiveLine(release(18)));
  EXPECT_FALSE(passesAutoArchiveLine(release(21, true)));
  EXPECT_FALSE(passesAutoArchiveLine(release(std::nullopt)));
  // JDK 25 starts on the line only beside an archive named for it.
  EXPECT_TRUE(namesArchiveForAutoArchiveLine({line, "-Xshare:off", "-XX:SharedArchiveFile=/a.jsa"}));
  // Sharing off does not spare the line an archive, and neither an AOT cache nor
  // ArchiveClassesAtExit stands in for SharedArchiveFile.
  EXPECT_FALSE(namesArchiveForAutoArchiveLine({line, "-Xshare:off"}));
  EXPECT_FALSE(namesArchiveForAutoArchiveLine({line, "-XX:AOTCache=/a.aot"}));
  EXPECT_FALSE(namesArchiveForAutoArchiveLine({line, "-XX:ArchiveClassesAtExit=/a.jsa"}));
}

// The base archives a JVM needs under its settings, as JDK 17 and 25 showed them: the file it
// maps, none where it maps none or the outcome is in doubt.
TEST(ClassDataTest, BaseArchivesBySettings) {
  using Names = std::vector<std::u16string>;
  const Names coops = {u"classes.jsa"};
  const Names noCoops = {u"classes_nocoops.jsa"};
  // Both names, in the order neededBaseArchives gives them for a large heap.
  const Names either = {u"classes.jsa", u"classes_nocoops.jsa"};
  struct Case {
    std::vector<std::string> options;
    EnvironmentOptions environment;
    Names needed;
  };
  // Heap rows: 64g and 40000m are large, a later 1g undoes 64g, and 64q is unreadable so nothing
  // is named. Environment rows use the strings read before and after the list.
  const Case kCases[] = {
      {{}, {}, coops},
      {{"-Xmx2g", "-Xshare:auto"}, {}, coops},
      {{"-XX:-UseCompressedOops"}, {}, noCoops},
      {{"-XX:-UseCompressedOops", "-XX:+UseCompressedOops"}, {}, coops},
      {{"-XX:+UseZGC"}, {}, noCoops},
      {{"-Xmx64g"}, {}, either},
      {{"-XX:MaxHeapSize=40000m"}, {}, either},
      {{"-Xmx64g", "-Xmx1g"}, {}, coops},
      {{"-Xmx64q"}, {}, {}},
      {{"-XX:+UseCompactObjectHeaders"}, {}, {u"classes_coh.jsa"}},
      {{"-XX:+UseCompactObjectHeaders", "-XX:+UseZGC"}, {}, {u"classes_nocoops_coh.jsa"}},
      {{"-Xshare:off"}, {}, {}},
      {{"-XX:-UseSharedSpaces"}, {}, {}},
      {{"-XX:-UseCompressedClassPointers"}, {}, {}},
      {{"-XX:ObjectAlignmentInBytes=16"}, {}, {}},
      {{"-XX:VMOptionsFile=/etc/jvm.txt"}, {}, {}},
      {{}, {"-Xshare:off", ""}, {}},
      {{}, {"", "  -Xmx1g\t-XX:-UseCompressedClassPointers "}, {}},
      {{}, {"-XX:SharedArchiveFile=/a.jsa", ""}, {}},
      {{}, {"-Dname='a b'", ""}, {}},
      // The list comes after JAVA_TOOL_OPTIONS and before _JAVA_OPTIONS: the last one wins.
      {{"-Xshare:auto"}, {"-Xshare:off", ""}, coops},
      {{"-Xshare:auto"}, {"", "-Xshare:off"}, {}},
      {{"-XX:-UseCompressedOops"}, {"", "-XX:+UseCompressedOops"}, coops},
  };
  for (const Case& c : kCases) {
    // Vectors compare in order, so the order of a pair matters too.
    EXPECT_EQ(neededBaseArchives(c.options, c.environment), c.needed)
        << ::testing::PrintToString(c.options) << " / " << c.environment.before << " / "
        << c.environment.after;
  }
}

// Fixed inputs with stamps on; each test takes a fresh copy and changes only what it checks.
ArchiveInputs sampleInputs() {
  return ArchiveInputs{u"/opt/app",
                       {u"/jre/lib/server/libjvm.so", 1000, 5},
                       {u"/jre/lib/server/classes.jsa", 300, 4},
                       {{u"/opt/app/lib/a.jar", 10, 1}, {u"/opt/app/lib/b.jar", 20, 2}},
                       {"-Djava.class.path=/opt/app/lib/a.jar:/opt/app/lib/b.jar", "-Xmx1g"},
                       true};
}

// Every input the archive depends on changes the run's part of the name; only the
// installation folder changes its first part.
TEST(ClassDataTest, NameChangesWithEveryInput) {
  const std::u16string base = archiveName(sampleInputs());
  // 16 digits, '-', 16 digits and ".jsa", 37 units.
  ASSERT_EQ(base.size(), 16u + 1 + 16 + 4);
  EXPECT_EQ(base.substr(16, 1), u"-");
  EXPECT_TRUE(base.ends_with(u".jsa"));
  // Equal inputs give an equal name, so any difference below comes from the change.
  EXPECT_EQ(archiveName(sampleInputs()), base);

  using Change = std::function<void(ArchiveInputs&)>;
  // Each change touches one run input and must leave the installation part alone.
  const Change kRunChanges[] = {
      [](ArchiveInputs& in) { in.jvmLibrary.path = u"/jre2/lib/server/libjvm.so"; },
      [](ArchiveInputs& in) { in.jvmLibrary.size = 1001; },
      [](ArchiveInputs& in) { in.jvmLibrary.written = 6; },
      [](ArchiveInputs& in) { in.baseArchive.written = 6; },
      [](ArchiveInputs& in) { in.classPath[1].size = 21; },
      [](ArchiveInputs& in) { in.classPath[0].written = 9; },
      [](ArchiveInputs& in) { in.classPath[0].path = u"/opt/app/lib/c.jar"; },
      [](ArchiveInputs& in) { in.classPath.pop_back(); },
      [](ArchiveInputs& in) { std::swap(in.classPath[0], in.classPath[1]); },
      [](ArchiveInputs& in) { in.options[1] = "-Xmx2g"; },
      [](ArchiveInputs& in) { in.options.push_back("-Dx=1"); },
      // Field boundaries count: the same bytes split otherwise are other inputs.
      [](ArchiveInputs& in) {
        // One option holding both old ones' bytes; only the length prefixes keep it from hashing
        // like the pair.
        in.options = {"-Djava.class.path=/opt/app/lib/a.jar:/opt/app/lib/b.jar-Xmx1g"};
      },
  };
  for (const Change& change : kRunChanges) {
    ArchiveInputs inputs = sampleInputs();
    change(inputs);
    const std::u16string name = archiveName(inputs);
    // The first 17 units, installation hash and '-', stay the same.
    EXPECT_EQ(name.substr(0, 17), base.substr(0, 17));
    EXPECT_NE(name, base);
  }
  ArchiveInputs moved = sampleInputs();
  moved.installFolder = u"/opt/app2";
  // Moving the installation changes the first hash.
  EXPECT_NE(archiveName(moved).substr(0, 16), base.substr(0, 16));
}

// A JVM that keeps its archive itself remakes it when files change: only the paths name it.
TEST(ClassDataTest, WithoutStampsOnlyPathsCount) {
  ArchiveInputs inputs = sampleInputs();
  // With stamps off, sizes, write times, the base archive and the options drop out; only paths
  // remain.
  inputs.stamps = false;
  const std::u16string base = archiveName(inputs);
  inputs.jvmLibrary.size = 7;
  inputs.baseArchive.size = 7;
  inputs.classPath[0].written = 7;
  inputs.options.push_back("-Dx=1");
  EXPECT_EQ(archiveName(inputs), base);
  // A changed entry path still renames the archive.
  inputs.classPath[0].path = u"/opt/app/lib/z.jar";
  EXPECT_NE(archiveName(inputs), base);
}

TEST(ClassDataTest, TidyRemovesTheInstallationsOlderArchivesAndOldLeftOvers) {
  // Two installation hashes; `kept` belongs to a.
  const std::u16string a = u"00000000000000aa";
  const std::u16string b = u"00000000000000bb";
  const std::u16string kept = a + u"-0000000000000001.jsa";
  // Ages are measured from this fixed time.
  const std::int64_t now = 1'000'000;
  const std::vector<CacheEntry> entries = {
      {kept, now},
      {a + u"-0000000000000002.jsa", now},                      // older archive: removed
      {a + u"-0000000000000003.jsa", now - 10 * kLeftOverAge},  // removed
      {b + u"-0000000000000002.jsa", now - 10 * kLeftOverAge},  // other installation: kept
      {writingName(kept, 42), now - kLeftOverAge - 1},          // writer died: removed
      {writingName(b + u"-0000000000000009.jsa", 7), now - 2 * kLeftOverAge},  // removed
      {writingName(kept, 43), now - 60},                        // may still be writing
      {a + u"-0000000000000002.JSA", now - 10 * kLeftOverAge},  // not ours: kept
      {a + u"-00000000000002.jsa", now - 10 * kLeftOverAge},
      {u"notes.tmp", now - 10 * kLeftOverAge},
      {kept + u".x.tmp", now - 10 * kLeftOverAge},
  };
  // Expected in entry order: a's other archives whatever their age, a's writer older than a day,
  // and b's stale writer. b's archive, the recent writer, the upper-case suffix, the short hash,
  // notes.tmp and a non-digit pid all stay.
  EXPECT_EQ(filesToTidy(entries, kept, now),
            (std::vector<std::u16string>{a + u"-0000000000000002.jsa", a + u"-0000000000000003.jsa",
                                         writingName(kept, 42),
                                         writingName(b + u"-0000000000000009.jsa", 7)}));
  // The writing name is the archive, '.', the decimal pid and ".tmp".
  EXPECT_EQ(writingName(kept, 42), kept + u".42.tmp");
}

}  // namespace
}  // namespace lumora
