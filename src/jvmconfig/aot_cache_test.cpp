/*
 * Checks the AOT cache rules against hand-made names and options: which settings count as the
 * user's own, how cache names follow their inputs, which files the tidy picks and which names are
 * assemblies of a cache.
 */
#include "jvmconfig/aot_cache.h"

#include <gtest/gtest.h>


namespace lumora {
namespace {

TEST(AotCacheTest, OwnSettingsInOptionsAndEnvironment) {
  // Neither option starts with a listed prefix, so -XX:+AutoCreateSharedArchive and -Xlog:aot
  // leave room for a cache.
  EXPECT_FALSE(namesOwnAotSetting({"-Xmx1g", "-XX:+AutoCreateSharedArchive", "-Xlog:aot"}));
  for (const char* own : {"-Xshare:auto", "-Xshare:off", "-XX:SharedArchiveFile=a.jsa",
                          "-XX:AOTMode=off", "-XX:AOTCacheOutput=a.aot", "-XX:-AOTClassLinking",
                          "-XX:SharedClassListFile=a", "-XX:ArchiveClassesAtExit=a.jsa"}) {
    EXPECT_TRUE(namesOwnAotSetting({"-Xmx1g", own})) << own;
  }
  EXPECT_FALSE(environmentNamesOwnAotSetting("-Xmx1g -Dx=y"));
  // The double space between options does not matter, since the search is for a substring.
  EXPECT_TRUE(environmentNamesOwnAotSetting("-Dx=y  -Xshare:off"));
  EXPECT_TRUE(environmentNamesOwnAotSetting("-XX:AOTCache=/tmp/a.aot"));
}

TEST(AotCacheTest, NamesFollowTheInputsAndTheirStamps) {
  ArchiveInputs inputs;
  inputs.installFolder = u"/opt/lumora";
  inputs.jvmLibrary = {u"/jre/lib/server/libjvm.so", 100, 1};
  inputs.classPath = {{u"/opt/lumora/lib/a.jar", 10, 2}};
  // aotCacheName sets stamps itself, so this false value has no effect on the name.
  inputs.stamps = false;  // the cache's name counts them all the same
  const std::u16string name = aotCacheName(inputs);
  // 37 code units: two 16-digit hashes, the dash and ".aot".
  EXPECT_EQ(name.size(), 16u + 1 + 16 + 4);
  EXPECT_TRUE(name.ends_with(u".aot"));
  EXPECT_EQ(aotConfigurationName(name), name.substr(0, 33) + u".aotconf");
  ArchiveInputs changed = inputs;
  changed.classPath[0].written = 3;
  EXPECT_NE(aotCacheName(changed), name);
  // The test expects a changed write time to alter only the run part, leaving the installation
  // part "<hash>-" alike.
  EXPECT_EQ(aotCacheName(changed).substr(0, 17), name.substr(0, 17));
}

TEST(AotCacheTest, TidiesTheInstallationsOlderFilesAndDeadWriters) {
  const std::u16string kept = u"0123456789abcdef-1111111111111111.aot";
  const std::int64_t now = 1000000;
  const std::int64_t old = now - kLeftOverAge - 1;
  // The kept cache's own old time is irrelevant: only writer files are judged by age.
  const std::vector<CacheEntry> entries = {
      {kept, old},
      {u"0123456789abcdef-1111111111111111.aotconf", now},        // its own configuration
      {u"0123456789abcdef-2222222222222222.aot", now},            // an older cache
      {u"0123456789abcdef-2222222222222222.aotconf", now},        // and its configuration
      {u"0123456789abcdef-3333333333333333.jsa", now},            // a dynamic archive
      {u"fedcba9876543210-2222222222222222.aot", old},            // another installation's
      {u"0123456789abcdef-1111111111111111.aot.42.tmp", now},     // an assembly at work
      {u"0123456789abcdef-1111111111111111.aot.43.tmp", old},     // one that died
      {u"fedcba9876543210-2222222222222222.aotconf.7.tmp", old},  // a recording that died
      {u"fedcba9876543210-2222222222222222.aotconf.7.tmp.x", old},
      {u"notes.aot", old},
  };
  // In the order of entries. The running assembly (now), the other installation's cache, the
  // ".tmp.x" name and notes.aot stay.
  const std::vector<std::u16string> expected = {
      u"0123456789abcdef-1111111111111111.aotconf", u"0123456789abcdef-2222222222222222.aot",
      u"0123456789abcdef-2222222222222222.aotconf", u"0123456789abcdef-3333333333333333.jsa",
      u"0123456789abcdef-1111111111111111.aot.43.tmp",
      u"fedcba9876543210-2222222222222222.aotconf.7.tmp"};
  EXPECT_EQ(aotFilesToTidy(entries, kept, now), expected);
}

TEST(AotCacheTest, AssemblyFilesOfACache) {
  const std::u16string cache = u"0123456789abcdef-1111111111111111.aot";
  EXPECT_TRUE(isAssemblyFileOf(cache + u".42.tmp", cache));
  // Rejected in turn for: no .tmp; too short for a dot and digits; empty digits; a non-digit; no
  // dot right after the cache name; another cache's name.
  for (const std::u16string& other :
       {cache, cache + u".tmp", cache + u"..tmp", cache + u".4x.tmp", cache + u"conf.42.tmp",
        std::u16string(u"0123456789abcdef-2222222222222222.aot.42.tmp")}) {
    EXPECT_FALSE(isAssemblyFileOf(other, cache)) << std::string(other.begin(), other.end());
  }
}

}  // namespace
}  // namespace lumora
