#include "jvmconfig/splash_option.h"

#include <gtest/gtest.h>

#include "jvmconfig/jvm_options.h"
#include "platform/os.h"
#include "platform/path.h"
#include "support/temp_dir.h"

namespace lumora {
namespace {

using testing::TempDir;
using namespace std::string_literals;

const bool kOnWindows = os::kPathSeparator == u'\\';

struct Read {
  std::vector<std::string> options;
  std::optional<std::u16string> splash;
};

Read readOptionsFile(const std::string& bytes) {
  TempDir dir;
  JvmOptionList list;
  appendOptionsFile(dir.write(u"jvmoptions.cfg", bytes), list);
  return {list.options(), list.splashImage()};
}

std::u16string besideExecutable(std::u16string_view image) {
  return splashImagePath(executableFolder().value_or(u""), image);
}

// The line is the launcher's: it never reaches the JVM, and the last one wins, as with `java`.
TEST(SplashOptionTest, TheLineIsTakenOutOfTheOptions) {
  const std::u16string absolute = kOnWindows ? u"C:\\art\\s.png" : u"/art/s.png";
  const std::string absoluteBytes = kOnWindows ? "C:\\art\\s.png" : "/art/s.png";
  const struct {
    std::string bytes;
    std::vector<std::string> options;
    std::optional<std::u16string> splash;
  } cases[] = {
      {"-Xmx64m\n", {"-Xmx64m"}, std::nullopt},
      {"-splash:s.png\n-Xmx64m\n", {"-Xmx64m"}, besideExecutable(u"s.png")},
      {"-splash:" + absoluteBytes + "\r\n", {}, absolute},
      {"-splash:a.png\n-Da=1\n-splash:b.png", {"-Da=1"}, besideExecutable(u"b.png")},
      {"-splash:caf\xC3\xA9.png\n", {}, besideExecutable(u"caf\u00E9.png")},
      {"-splash:cut\0here.png\n"s, {}, besideExecutable(u"cut")},
      {"-splash:\n", {}, besideExecutable(u"")},
      // Only the exact spelling at the line's start, as `java` reads it.
      {"-Splash:s.png\n -splash:s.png\n-splashx\n", {"-Splash:s.png", " -splash:s.png", "-splashx"},
       std::nullopt},
      // A line that is not UTF-8 is left out whole, the request too.
      {"-splash:b\xFF.png\n", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const Read read = readOptionsFile(c.bytes);
    EXPECT_EQ(read.options, c.options) << c.bytes;
    EXPECT_EQ(read.splash, c.splash) << c.bytes;
  }
}

TEST(SplashOptionTest, ARelativeImageIsJoinedToTheFolder) {
  const std::u16string sep(1, os::kPathSeparator);
  const std::u16string folder = sep + u"app";
  EXPECT_EQ(splashImagePath(folder, u"s.png"), folder + sep + u"s.png");
  EXPECT_EQ(splashImagePath(folder + sep, u"s.png"), folder + sep + u"s.png");
  EXPECT_EQ(splashImagePath(folder, sep + u"abs.png"), sep + u"abs.png");
  // Unbounded: the path limit is applied where the image is shown, with the whole path logged.
  const std::u16string longName(300, u'x');
  EXPECT_EQ(splashImagePath(folder, longName), folder + sep + longName);
}

}  // namespace
}  // namespace lumora
