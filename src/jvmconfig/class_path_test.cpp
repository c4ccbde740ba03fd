#include "jvmconfig/class_path.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace lumora {
namespace {

using testing::TempDir;

constexpr std::string_view kPrefix = "-Djava.class.path=";
const bool kOnWindows = os::kPathSeparator == u'\\';

std::vector<std::string> entriesOf(const std::string& option) {
  std::vector<std::string> entries;
  std::string_view rest = std::string_view(option).substr(kPrefix.size());
  while (!rest.empty()) {
    const std::size_t separator = rest.find(os::kClassPathSeparator);
    entries.emplace_back(rest.substr(0, separator));
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
  }
  return entries;
}

std::string narrowPath(const TempDir& dir, std::u16string_view relative) {
  return *os::toNarrow(dir.file(relative));
}

TEST(ClassPathTest, WithoutJarsTheClassPathIsEmpty) {
  TempDir install;
  EXPECT_EQ(buildClassPathOption(install.u16()), kPrefix);
  install.write(u"lib/readme.txt", "not a jar");
  EXPECT_EQ(buildClassPathOption(install.u16()), kPrefix);
  // Without jars nothing needs spelling: a folder named in CJK (which no Western code page can
  // spell, and which has no lib folder to give a short form) gives the empty class path too.
  EXPECT_EQ(buildClassPathOption(install.file(u"\u5C71\u7530")), kPrefix);
}

TEST(ClassPathTest, ListsEveryJarOfLibIncludingFoldersNamedLikeJars) {
  TempDir install;
  install.write(u"lib/b.jar", "");
  install.write(u"lib/A.JAR", "");
  install.write(u"lib/x.jar/inner.class", "");
  install.write(u"lib/c.jar", "");
  install.write(u"lib/notes.txt", "");
  const std::optional<std::string> option = buildClassPathOption(install.u16());
  ASSERT_TRUE(option);
  ASSERT_TRUE(option->starts_with(kPrefix));
  std::vector<std::string> entries = entriesOf(*option);
  std::vector<std::string> expected = {narrowPath(install, u"lib/A.JAR"),
                                       narrowPath(install, u"lib/b.jar"),
                                       narrowPath(install, u"lib/c.jar"),
                                       narrowPath(install, u"lib/x.jar")};
  // POSIX lists names sorted without regard to case; Windows as its directory search gives them.
  if (kOnWindows) std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(std::count(option->begin(), option->end(), os::kClassPathSeparator), 3);
}

// The content of the file an entry names, read through the wide form of its narrow text.
std::string contentNamedBy(const std::string& entry) {
  std::optional<os::File> file =
      os::File::openForReading(os::fromNarrow(entry), os::File::Sharing::kReadersAndWriters);
  if (!file) return "<" + entry + " opens no file>";
  char buffer[64];
  const std::optional<std::size_t> count = file->read(buffer, sizeof buffer);
  return count ? std::string(buffer, *count) : "<unreadable>";
}

TEST(ClassPathTest, EachEntryNamesItsJarInTheNarrowForm) {
  // A Cyrillic folder with an ASCII, a Latin-1, a Cyrillic and a CJK jar. POSIX hands the JVM
  // UTF-8. Windows hands it the ANSI code page's bytes, and the short form of an entry that the
  // code page cannot spell: every entry still names its own jar.
  TempDir install;
  const std::u16string folder = u"\u0418\u0432\u0430\u043D";
  const std::u16string names[] = {u"plain.jar", u"caf\u00E9.jar",
                                  u"\u0434\u0430\u043D\u043D\u044B\u0435.jar",
                                  u"\u5C71\u7530.jar"};
  std::vector<std::string> contents;
  for (const std::u16string& name : names) {
    contents.push_back("jar " + std::to_string(contents.size()));
    install.write(folder + u"/lib/" + name, contents.back());
  }
  const std::optional<std::string> option = buildClassPathOption(install.file(folder));
  ASSERT_TRUE(option);
  const std::vector<std::string> entries = entriesOf(*option);
  ASSERT_EQ(entries.size(), std::size(names)) << *option;

  std::vector<std::string> named;
  for (const std::string& entry : entries) named.push_back(contentNamedBy(entry));
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, contents);
  // An entry that can be spelled as formed goes as it is.
  for (const std::u16string& name : names) {
    const std::u16string path = install.file(folder + u"/lib/" + name);
    if (std::optional<std::string> asFormed = os::toNarrow(path)) {
      EXPECT_NE(std::find(entries.begin(), entries.end(), *asFormed), entries.end()) << *asFormed;
    }
  }
  if (!kOnWindows) {
    EXPECT_NE(option->find("/\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD/lib/\xE5\xB1\xB1\xE7\x94\xB0.jar"),
              std::string::npos);
  }
}

TEST(ClassPathTest, AnEntryPathBeyond259CodeUnitsFailsTheOption) {
  TempDir install;
  const std::u16string folder = install.file(u"fits");
  // The entry is the folder, "/lib/" and the name: 259 code units with this stem and ".jar".
  const std::u16string stem(259 - folder.size() - 5 - 4, u'j');
  install.write(u"fits/lib/" + stem + u".jar", "");
  const std::optional<std::string> option = buildClassPathOption(folder);
  ASSERT_TRUE(option);
  EXPECT_EQ(entriesOf(*option).at(0).size(), 259u);

  install.write(u"long/lib/" + stem + u"j.jar", "");
  EXPECT_FALSE(buildClassPathOption(install.file(u"long")));
}

}  // namespace
}  // namespace lumora
