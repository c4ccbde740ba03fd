#include "jvmconfig/aot_cache.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumora {
namespace {

void put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

struct Region {
  std::uint64_t offset;
  std::uint64_t size;
};

// A header as HotSpot 25 writes it, with the regions given (the rest zero).
std::string header(std::uint32_t magic, std::vector<Region> regions, std::uint32_t layout = 19,
                   std::uint32_t headerSize = 984) {
  std::string bytes(kAotHeaderBytes, '\0');
  put(bytes, 0, magic, 4);
  put(bytes, 8, layout, 4);
  put(bytes, 12, headerSize, 4);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    put(bytes, 24 + 96 * i + 24, regions[i].offset, 8);
    put(bytes, 24 + 96 * i + 40, regions[i].size, 8);
  }
  return bytes;
}

constexpr std::uint32_t kCache = 0xf00baba2;
constexpr std::uint32_t kConfiguration = 0xcafea07c;

TEST(AotCacheTest, WholeFilesByHeaderAndSize) {
  // The regions of a real cache of a small application (Temurin 25.0.3).
  const std::vector<Region> real = {
      {4096, 3354440}, {3358720, 5664088}, {9515008, 134320}, {9650176, 789560}, {9023488, 488168}};
  const std::uint64_t realSize = 10440704;
  struct Case {
    const char* what;
    std::string header;
    std::uint64_t size;
    AotFileKind kind;
    bool whole;
  };
  const Case cases[] = {
      {"a real cache", header(kCache, real), realSize, AotFileKind::kCache, true},
      {"cut short", header(kCache, real), 5000000, AotFileKind::kCache, false},
      {"one byte short", header(kCache, real), 9650176 + 789560 - 1, AotFileKind::kCache, false},
      {"zeroed", std::string(kAotHeaderBytes, '\0'), realSize, AotFileKind::kCache, false},
      {"empty", "", 0, AotFileKind::kCache, false},
      {"header cut", header(kCache, real).substr(0, 100), 100, AotFileKind::kCache, false},
      {"a configuration as a cache", header(kConfiguration, real), realSize, AotFileKind::kCache,
       false},
      {"a configuration", header(kConfiguration, {{4096, 100}, {4196, 0}}), 4196,
       AotFileKind::kConfiguration, true},
      {"no region holds data", header(kCache, {}), realSize, AotFileKind::kCache, false},
      {"a region inside the header", header(kCache, {{16, 100}}), realSize, AotFileKind::kCache,
       false},
      {"a region's size wraps around", header(kCache, {{4096, ~0ULL - 10}}), realSize,
       AotFileKind::kCache, false},
      {"another layout, header within", header(kCache, {}, 20, 1200), 5000, AotFileKind::kCache,
       true},
      {"another layout, header beyond", header(kCache, {}, 20, 1200), 1000, AotFileKind::kCache,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(aotFileIsWhole(c.header, c.size, c.kind), c.whole) << c.what;
  }
}

TEST(AotCacheTest, OwnSettingsInOptionsAndEnvironment) {
  EXPECT_FALSE(namesOwnAotSetting({"-Xmx1g", "-XX:+AutoCreateSharedArchive", "-Xlog:aot"}));
  for (const char* own : {"-Xshare:auto", "-Xshare:off", "-XX:SharedArchiveFile=a.jsa",
                          "-XX:AOTMode=off", "-XX:AOTCacheOutput=a.aot", "-XX:-AOTClassLinking",
                          "-XX:SharedClassListFile=a", "-XX:ArchiveClassesAtExit=a.jsa"}) {
    EXPECT_TRUE(namesOwnAotSetting({"-Xmx1g", own})) << own;
  }
  EXPECT_FALSE(environmentNamesOwnAotSetting("-Xmx1g -Dx=y"));
  EXPECT_TRUE(environmentNamesOwnAotSetting("-Dx=y  -Xshare:off"));
  EXPECT_TRUE(environmentNamesOwnAotSetting("-XX:AOTCache=/tmp/a.aot"));
}

TEST(AotCacheTest, NamesFollowTheInputsAndTheirStamps) {
  ArchiveInputs inputs;
  inputs.installFolder = u"/opt/lumora";
  inputs.jvmLibrary = {u"/jre/lib/server/libjvm.so", 100, 1};
  inputs.classPath = {{u"/opt/lumora/lib/a.jar", 10, 2}};
  inputs.stamps = false;  // the cache's name counts them all the same
  const std::u16string name = aotCacheName(inputs);
  EXPECT_EQ(name.size(), 16u + 1 + 16 + 4);
  EXPECT_TRUE(name.ends_with(u".aot"));
  EXPECT_EQ(aotConfigurationName(name), name.substr(0, 33) + u".aotconf");
  ArchiveInputs changed = inputs;
  changed.classPath[0].written = 3;
  EXPECT_NE(aotCacheName(changed), name);
  EXPECT_EQ(aotCacheName(changed).substr(0, 17), name.substr(0, 17));
}

TEST(AotCacheTest, TidiesTheInstallationsOlderFilesAndDeadWriters) {
  const std::u16string kept = u"0123456789abcdef-1111111111111111.aot";
  const std::int64_t now = 1000000;
  const std::int64_t old = now - kLeftOverAge - 1;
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
  for (const std::u16string& other :
       {cache, cache + u".tmp", cache + u"..tmp", cache + u".4x.tmp", cache + u"conf.42.tmp",
        std::u16string(u"0123456789abcdef-2222222222222222.aot.42.tmp")}) {
    EXPECT_FALSE(isAssemblyFileOf(other, cache)) << std::string(other.begin(), other.end());
  }
}

}  // namespace
}  // namespace lumora
