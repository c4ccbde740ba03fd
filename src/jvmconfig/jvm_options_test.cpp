#include "jvmconfig/jvm_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <forward_list>
#include <fstream>
#include <optional>
#include <regex>
#include <set>

#include "jre/jre_path_files.h"
#include "jre/jvm_context_setup.h"
#include "jvmconfig/single_user_token.h"
#include "log/diagnostic_log.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/unicode.h"
#include "support/temp_dir.h"
#include "text/text_writer.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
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

// putenv keeps the text it is given, which must therefore live as long as the process.
void putEnvironment(std::string assignment) {
  static std::forward_list<std::string> kept;
  kept.push_front(std::move(assignment));
  putenv(kept.front().data());
}

// The user's own options file for one test, absent at first: on POSIX in a temporary folder that
// XDG_CONFIG_HOME names; on Windows in the user's real application-data folder (the Wine
// prefix's), where whatever was there is put back afterwards.
class UserOptionsFile {
 public:
  UserOptionsFile() {
    if (!kOnWindows) {
      const char* earlier = std::getenv("XDG_CONFIG_HOME");
      if (earlier != nullptr) earlierVariable_ = earlier;
      putEnvironment("XDG_CONFIG_HOME=" + dir_.path().string());
    }
    path_ = fs::path(userOptionsFile().value());
    if (fs::is_regular_file(path_)) earlierFile_ = readBytes(path_);
    fs::remove_all(path_);
  }
  ~UserOptionsFile() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (earlierFile_) std::ofstream(path_, std::ios::binary) << *earlierFile_;
    // Without "=", glibc's putenv removes the variable.
    if (!kOnWindows) {
      putEnvironment(earlierVariable_ ? "XDG_CONFIG_HOME=" + *earlierVariable_
                                      : "XDG_CONFIG_HOME");
    }
  }
  UserOptionsFile(const UserOptionsFile&) = delete;
  UserOptionsFile& operator=(const UserOptionsFile&) = delete;

  const fs::path& path() const { return path_; }
  void write(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }

 private:
  TempDir dir_;
  fs::path path_;
  std::optional<std::string> earlierFile_;
  std::optional<std::string> earlierVariable_;
};

Options userOptions() {
  JvmOptionList list;
  appendUserOptionsFile(list);
  return list.options();
}

TEST(UserOptionsFileTest, LiesBesideThePerUserJrePathFile) {
  UserOptionsFile user;
  EXPECT_EQ(user.path().filename(), "lumorajvmoptions.cfg");
  EXPECT_EQ(user.path().parent_path(), fs::path(userJrePathFile().value()).parent_path());
  {
    // Without the user's folder there is no such file to read.
    os::fault::ScopedFailure noFolder("userDataFolder");
    EXPECT_EQ(userOptionsFile(), std::nullopt);
  }
}

// The user's file is read by the code that reads jvmoptions.cfg, whose tables above hold the
// rules: the same bytes give the same options.
TEST(UserOptionsFileTest, IsReadAsTheInstallationsOptionsFileIs) {
  UserOptionsFile user;
  const std::string samples[] = {
      "-Xmx512m\r\n-Dfoo=bar",
      "\xEF\xBB\xBF-Xmx1g\n\n-Dname=\xC3\xA9\n",
      "\xFF\xFE-\0X\0m\0x\0" "2\0g\0\r\0\n\0-\0D\0\xE9\0\n\0"s,
      "-Da=1\x1A-Db=2\n",
      "good\nb\xFFyte\nalso\n",
      "-Dcjk=\xE4\xB8\xAD\n-Dnext=1\n",
      "-Da=1\0tail\n"s,
      std::string(10000, 'x') + "\n-Dlast=1",
  };
  for (const std::string& bytes : samples) {
    user.write(bytes);
    const Options expected = optionsFromFile(bytes);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(userOptions(), expected) << bytes.substr(0, 16);
  }
}

// The log names the file when it was read (an empty one too), and only then.
TEST(UserOptionsFileTest, TheLogNamesItWhenItWasRead) {
  UserOptionsFile user;
  TempDir logDir;
  const std::string named = std::string(kUtf8ByteOrderMark) +
                            encodeTextForFile(u"User JVM options:\n" +
                                              user.path().u16string() + u"\n");
  const std::string unnamed(kUtf8ByteOrderMark);
  enum class State { kMissing, kEmpty, kOptions, kFolder, kBigEndian };
  const struct {
    State state;
    Options options;
    std::string log;
  } cases[] = {
      {State::kMissing, {}, unnamed},
      {State::kEmpty, {}, named},
      {State::kOptions, {"-Xmx2g"}, named},
      {State::kFolder, {}, unnamed},     // a folder in the file's place
      {State::kBigEndian, {}, unnamed},  // FE FF: a file that cannot be opened
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    fs::remove_all(user.path());
    if (c.state == State::kEmpty) user.write("");
    if (c.state == State::kOptions) user.write("-Xmx2g\n");
    if (c.state == State::kFolder) fs::create_directory(user.path());
    if (c.state == State::kBigEndian) user.write("\xFE\xFF\0-\0X"s);
    ASSERT_TRUE(DiagnosticLog::open(logDir.file(u"run.log")));
    EXPECT_EQ(userOptions(), c.options);
    DiagnosticLog::close();
    EXPECT_EQ(readBytes(logDir.path() / "run.log"), c.log);
  }
  fs::remove_all(user.path());
}

TEST(JvmOptionsTest, ClassPathComesFirstThenTheTokenAndTheHooksLast) {
  UserOptionsFile user;  // none
  JvmContext context;
  ASSERT_TRUE(makeSingleUserToken(context));
  JvmOptionList list;
  ASSERT_TRUE(buildJvmOptions(context, list));
  // No jvmoptions.cfg beside the test program and no user's file: the class path, the token and
  // the three hooks.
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

// The user's lines follow the installation's (none here) and come before the hooks.
TEST(JvmOptionsTest, TheUsersLinesComeBeforeTheHooks) {
  UserOptionsFile user;
  user.write("-Xmx2g\r\n-Dfrom=user\n");
  JvmContext context;
  ASSERT_TRUE(makeSingleUserToken(context));
  JvmOptionList list;
  ASSERT_TRUE(buildJvmOptions(context, list));
  ASSERT_EQ(list.options().size(), 7u);
  EXPECT_EQ(list.options()[1], "-Dkorvex.singleUser.token=" + *context.token);
  EXPECT_EQ(Options(list.options().begin() + 2, list.options().end()),
            (Options{"-Xmx2g", "-Dfrom=user", "vfprintf", "exit", "abort"}));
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
