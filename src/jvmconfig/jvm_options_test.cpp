#include "jvmconfig/jvm_options.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "jvmconfig/single_user_token.h"
#include "platform/os.h"
#include "support/temp_dir.h"

namespace lumora {
namespace {

using testing::TempDir;
using namespace std::string_literals;
using Options = std::vector<std::string>;

const bool kOnWindows = os::kPathSeparator == u'\\';

Options optionsFromFile(const std::string& bytes) {
  TempDir dir;
  JvmOptionList list;
  appendOptionsFile(dir.write(u"jvmoptions.cfg", bytes), list);
  return list.options();
}

TEST(OptionsFileTest, EachLineBecomesOneOptionAsItStands) {
  const struct {
    std::string bytes;
    Options expected;
  } cases[] = {
      {"", {}},
      {"-Xmx512m\n-Dfoo=bar\n", {"-Xmx512m", "-Dfoo=bar"}},
      {"-Xmx512m\r\n-Dfoo=bar", {"-Xmx512m", "-Dfoo=bar"}},
      {"\xEF\xBB\xBF-Xmx512m\n", {"-Xmx512m"}},
      {"\xFF\xFE-\0X\0\r\0\n\0"s, {"-X"}},
      {"a\n\nb\n", {"a", "", "b"}},                       // a blank line is an empty option
      {"  -Dpad=1 \t\n# not a comment\n", {"  -Dpad=1 \t", "# not a comment"}},
      {"lone\rcr\n", {"lone\rcr"}},
      {"-Da=1\x1A-Db=2\n", {"-Da=1"}},                    // Ctrl-Z ends the file
      {"good\nb\xFFyte\nalso\n", {"good", "also"}},       // not UTF-8: that line is skipped
  };
  for (const auto& c : cases) EXPECT_EQ(optionsFromFile(c.bytes), c.expected) << c.bytes;
}

TEST(OptionsFileTest, LongLinesArriveInPiecesOf8191) {
  Options options = optionsFromFile(std::string(10000, 'x') + "\n" + std::string(8191, 'y') + "\n");
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0].size(), 8191u);
  EXPECT_EQ(options[1].size(), 1809u);
  EXPECT_EQ(options[2], std::string(8191, 'y'));
  EXPECT_EQ(options[3], "");
}

// Bytes that are not UTF-8 leave out their whole line, every piece of it, wherever they stand.
TEST(OptionsFileTest, AMalformedLineIsLeftOutWhole) {
  const std::string longLine = std::string(8191, 'x') + std::string(100, 'z');
  const struct {
    std::string bytes;
    Options expected;
  } cases[] = {
      {"a\n" + longLine + "\xFF\nb\n", {"a", "b"}},                  // in the line's last piece
      {"a\n\xFF" + longLine + "\nb\n", {"a", "b"}},                  // in its first piece
      {"a\n" + longLine + "\xFF", {"a"}},                             // in the file's last line
      {longLine + "\nb\n", {std::string(8191, 'x'), std::string(100, 'z'), "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(optionsFromFile(c.bytes), c.expected) << c.bytes.substr(0, 16);
  }
}

// The JVM reads an option up to its NUL: only that much is taken, and only that is converted.
TEST(OptionsFileTest, APieceEndsAtItsFirstNul) {
  const struct {
    std::string bytes;
    Options expected;
  } cases[] = {
      {"-Da=1\0tail\n-Db=2\n"s, {"-Da=1", "-Db=2"}},
      {"\0\n-Db=2\n"s, {"", "-Db=2"}},
      // Text after the NUL that has no narrow form (on Windows a CJK character, anywhere a lone
  // surrogate) does not cost the option.
      {"-Da=1\0\xE4\xB8\xAD\n"s, {"-Da=1"}},
      {"\xFF\xFE-\0a\0\0\0\x00\xD8\n\0"s, {"-a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(optionsFromFile(c.bytes), c.expected) << c.bytes;
}

TEST(OptionsFileTest, CharactersAreNarrowedForTheJvm) {
  // e-acute reaches the JVM in the ANSI code page on Windows (1252 where the tests run) and as
  // UTF-8 on POSIX; a CJK character has no form in 1252, so its line is skipped and the reading
  // goes on.
  EXPECT_EQ(optionsFromFile("-Dname=\xC3\xA9\n"),
            Options{kOnWindows ? "-Dname=\xE9" : "-Dname=\xC3\xA9"});
  const Options beyondLatin1 =
      kOnWindows ? Options{"-Dnext=1"} : Options{"-Dcjk=\xE4\xB8\xAD", "-Dnext=1"};
  EXPECT_EQ(optionsFromFile("-Dcjk=\xE4\xB8\xAD\n-Dnext=1\n"), beyondLatin1);
  // A lone surrogate has no narrow form anywhere.
  EXPECT_EQ(optionsFromFile("\xFF\xFE" "a\0\x00\xD8\n\0b\0"s), Options{"b"});
}

TEST(OptionsFileTest, MissingOrBigEndianFilesContributeNothing) {
  TempDir dir;
  JvmOptionList list;
  appendOptionsFile(dir.file(u"missing.cfg"), list);
  appendOptionsFile(dir.write(u"be.cfg", "\xFE\xFF\0-\0X"s), list);
  appendOptionsFile(dir.u16(), list);
  EXPECT_TRUE(list.options().empty());
}

TEST(JvmOptionsTest, ClassPathComesFirstThenTheTokenAndTheHooksLast) {
  JvmContext context;
  ASSERT_TRUE(makeSingleUserToken(context));
  JvmOptionList list;
  ASSERT_TRUE(buildJvmOptions(context, list));
  // No jvmoptions.cfg beside the test program: the class path, the token and the three hooks.
  ASSERT_EQ(list.options().size(), 5u);
  EXPECT_TRUE(list.options()[0].starts_with("-Djava.class.path="));
  EXPECT_EQ(list.options()[1], "-Dkorvex.singleUser.token=" + *context.token);
  EXPECT_EQ(Options(list.options().begin() + 2, list.options().end()),
            (Options{"vfprintf", "exit", "abort"}));

  const jni::JavaVMInitArgs* args = list.initArgs();
  EXPECT_EQ(args->version, 0x00010006);
  EXPECT_EQ(args->ignoreUnrecognized, 1);
  ASSERT_EQ(args->nOptions, 5);
  EXPECT_EQ(std::string(args->options[1].optionString), list.options()[1]);
  // Only the hooks carry something beside their text: the hook function.
  for (int i = 0; i < args->nOptions; ++i) {
    EXPECT_EQ(args->options[i].extraInfo != nullptr, i >= 2) << "option " << i;
  }
}

// What a run falls back on when the class-data options cannot be made: the list as it is, but
// for the request line.
TEST(JvmOptionsTest, TheRecordCanLeaveOneTextOut) {
  JvmOptionList list;
  for (const char* text : {"-Xmx1g", "-XX:+AutoCreateSharedArchive", "-Da=1"}) {
    ASSERT_TRUE(list.append(text));
  }
  const jni::JavaVMInitArgs* args = list.initArgs("-XX:+AutoCreateSharedArchive");
  ASSERT_EQ(args->nOptions, 2);
  EXPECT_EQ(std::string(args->options[0].optionString), "-Xmx1g");
  EXPECT_EQ(std::string(args->options[1].optionString), "-Da=1");
  EXPECT_EQ(list.initArgs()->nOptions, 3);
}

TEST(JvmOptionsTest, WithoutATokenNoOptionsAreBuilt) {
  JvmContext context;
  JvmOptionList list;
  EXPECT_FALSE(appendTokenOption(context, list));
  EXPECT_TRUE(list.options().empty());
}

TEST(SingleUserTokenTest, IsANewGuidTextEachTime) {
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    JvmContext context;
    ASSERT_TRUE(makeSingleUserToken(context));
    EXPECT_TRUE(std::regex_match(*context.token, form)) << *context.token;
    seen.insert(*context.token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace lumora
