/*
 * Checks that os::fileIdentity matches a file reached through a roundabout path or a hard link,
 * tells an identical copy apart, and gives nothing for a missing file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace lumora {
namespace {

using testing::TempDir;

// Two paths name the same file by identity, whatever their text; a copy is another file.
TEST(FileIdentityTest, TellsFilesApartByWhatTheyAreNotHowTheyAreNamed) {
  TempDir dir;
  const std::u16string file = dir.write(u"lib/libjvm.so", "a library");
  const std::u16string copy = dir.write(u"other/libjvm.so", "a library");
  const std::filesystem::path link = dir.path() / "hard-link.so";
  // A hard link is the same file under another name, so its identity must match although its text
  // differs.
  std::filesystem::create_hard_link(std::filesystem::path(file), link);
  const std::u16string separator(1, os::kPathSeparator);
  // Goes into other and back out with .., reaching lib/libjvm.so through text unlike file's.
  const std::u16string roundabout =
      dir.u16() + separator + u"other" + separator + u".." + separator + u"lib" + separator +
      u"libjvm.so";

  const std::optional<os::FileIdentity> identity = os::fileIdentity(file);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(os::fileIdentity(roundabout), identity);
  EXPECT_EQ(os::fileIdentity(link.u16string()), identity);
  EXPECT_NE(os::fileIdentity(copy), identity);
  EXPECT_EQ(os::fileIdentity(dir.file(u"lib/missing.so")), std::nullopt);
}

}  // namespace
}  // namespace lumora
