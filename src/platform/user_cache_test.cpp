/*
 * Runs the cache functions of the os seam against real files in a temporary folder, and checks
 * which cache folder each platform picks. The file test goes in order, each step using what
 * earlier ones made: nested folders, then a probe, then status and write time, then replacing and
 * removing. The POSIX test sets HOME and XDG_CACHE_HOME for each case and restores both
 * afterwards, since they belong to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The seam's file steps for the cache, on real files: folders made on the way, a probe that
// leaves nothing behind, a rename that replaces, and what counts as a regular file.
TEST(UserCacheTest, FileStepsOnRealFiles) {
  TempDir dir;
  const std::u16string nested = dir.file(u"a/b/c");
  EXPECT_TRUE(os::makeFolders(nested));
  EXPECT_TRUE(fs::is_directory(fs::path(nested)));
  EXPECT_TRUE(os::makeFolders(nested));  // already there
  const std::u16string file = dir.write(u"file", "x");
  // A regular file where the folder should be fails, as does a file lying on the way to a folder
  // below it.
  EXPECT_FALSE(os::makeFolders(file));
  EXPECT_FALSE(os::makeFolders(dir.file(u"file/below")));

  EXPECT_TRUE(os::canCreateFileIn(nested));
  // The probe file is gone after the check, so the folder is still empty.
  EXPECT_TRUE(fs::is_empty(fs::path(nested)));
  EXPECT_FALSE(os::canCreateFileIn(dir.file(u"missing")));

  EXPECT_TRUE(os::isRegularFile(file));
  EXPECT_FALSE(os::isRegularFile(nested));
  EXPECT_FALSE(os::isRegularFile(dir.file(u"missing")));

  const std::optional<std::int64_t> written = os::fileWriteTime(file);
  const std::optional<std::int64_t> now = os::secondsSinceEpoch();
  ASSERT_TRUE(written && now);
  // The write time is compared with the clock to within a minute, leaving room for slow runs and
  // whole-second rounding.
  EXPECT_LE(std::abs(*now - *written), 60);
  EXPECT_EQ(os::fileWriteTime(dir.file(u"missing")), std::nullopt);

  const std::u16string target = dir.write(u"a/archive.jsa", "old");
  // Both files are read-only for their owner, so the rename must replace the target despite that.
  fs::permissions(fs::path(target), fs::perms::owner_read, fs::perm_options::replace);
  const std::u16string source = dir.write(u"a/archive.jsa.1.tmp", "new");
  fs::permissions(fs::path(source), fs::perms::owner_read, fs::perm_options::replace);
  EXPECT_TRUE(os::moveFileReplacing(source, target));
  EXPECT_EQ(testing::readBytes(fs::path(target)), "new");
  EXPECT_FALSE(fs::exists(fs::path(source)));
  // The source went away with the first move, so a second move fails.
  EXPECT_FALSE(os::moveFileReplacing(source, target));

  EXPECT_TRUE(os::removeFile(target));
  // Removal reports false once nothing is left.
  EXPECT_FALSE(os::removeFile(target));
}

TEST(UserCacheTest, TheFolderIsTheUsersCache) {
  const std::optional<std::u16string> folder = os::userCacheFolder();
  ASSERT_TRUE(folder.has_value());
#ifdef _WIN32
  // Windows appends a capitalised folder name, POSIX a lowercase one.
  EXPECT_TRUE(folder->ends_with(u"\\Lumora")) << fs::path(*folder).string();
#else
  EXPECT_TRUE(folder->ends_with(u"/lumora")) << fs::path(*folder).string();
#endif
}

#ifndef _WIN32
// Only an absolute $XDG_CACHE_HOME counts; else the cache lies in the home folder.
TEST(UserCacheTest, PosixFolderFromTheEnvironment) {
  struct Case {
    const char* cacheHome;
    std::u16string_view folder;
  };
  // A trailing slash is not doubled; relative, empty and unset values all fall back to HOME.
  static constexpr Case kCases[] = {
      {"/var/cache/user", u"/var/cache/user/lumora"},
      {"/var/cache/user/", u"/var/cache/user/lumora"},
      {"relative/cache", u"/home/someone/.cache/lumora"},
      {"", u"/home/someone/.cache/lumora"},
      {nullptr, u"/home/someone/.cache/lumora"},
  };
  const char* savedCache = std::getenv("XDG_CACHE_HOME");
  // Copied now, since the setenv calls below may change the memory getenv pointed to.
  const std::optional<std::string> cache =
      savedCache ? std::optional<std::string>(savedCache) : std::nullopt;
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/home/someone", 1);
  for (const Case& c : kCases) {
    if (c.cacheHome) {
      setenv("XDG_CACHE_HOME", c.cacheHome, 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    EXPECT_EQ(os::userCacheFolder(), std::u16string(c.folder))
        << (c.cacheHome ? c.cacheHome : "unset");
  }
  setenv("HOME", home.c_str(), 1);
  if (cache) {
    setenv("XDG_CACHE_HOME", cache->c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}
#endif

}  // namespace
}  // namespace lumora
