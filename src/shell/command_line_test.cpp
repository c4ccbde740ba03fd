/*
 * Checks parseCommandLine, commandLineTail and parseArguments against tables of rows. Each row
 * gives an input and the four LaunchOptions fields expected from it. The parameterised tests run
 * every row through its parser and compare each field.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// A tail to parse and the fields expected from it; nullopt in a path means the option ends with no
// value.
struct ParseCase {
  std::u16string tail;
  bool showUsage;
  bool unknownOption;
  std::optional<std::u16string> logPath;
  std::optional<std::u16string> openFilePath;
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) {
  for (char16_t unit : c.tail) out << (unit < 0x80 ? static_cast<char>(unit) : '?');
  return out;
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

// All four fields are compared, so a row also checks that the options it does not name stay unset.
TEST_P(ParseCommandLineTest, GivesTheExpectedOptions) {
  const ParseCase& c = GetParam();
  const LaunchOptions options = parseCommandLine(c.tail);
  EXPECT_EQ(options.showUsage, c.showUsage);
  EXPECT_EQ(options.unknownOption, c.unknownOption);
  EXPECT_EQ(options.logPath, c.logPath);
  EXPECT_EQ(options.openFilePath, c.openFilePath);
}

// Shorthand for an absent path in the tables below.
constexpr auto none = std::nullopt;

// Some rows need tracing. A lone - after -log:a is an unknown option. An unclosed quote takes the
// value to the end of the tail, giving C:\a b. A quote that is not at the value's first position
// is ordinary, so -log:ab"xy z stops at the blank, and z is then passed over. A -log: with no
// value resets an earlier value to nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{u"", false, false, none, none},
        ParseCase{u"-?", true, false, none, none},
        ParseCase{u"-?anything", true, false, none, none},
        ParseCase{u"-x", true, true, none, none},
        ParseCase{u"--log:a", true, true, none, none},
        ParseCase{u"-LOG:a", true, true, none, none},
        ParseCase{u"-logfile:a", true, true, none, none},
        ParseCase{u"-log:a -", true, true, u"a", none},
        ParseCase{u"-log:a.log -openfile:b.txt", false, false, u"a.log", u"b.txt"},
        ParseCase{u"-log:\"C:\\My Logs\\run.log\" -openfile:x", false, false,
                  u"C:\\My Logs\\run.log", u"x"},
        ParseCase{u"-openfile:\"C:\\a b", false, false, none, u"C:\\a b"},
        ParseCase{u"-log:a", false, false, u"a", none},
        ParseCase{u"-log:a -?", true, false, u"a", none},
        ParseCase{u"-log:", false, false, none, none},
        ParseCase{u"-log: -openfile:x", false, false, none, u"x"},
        ParseCase{u"-log:a.log -log:b.log", false, false, u"b.log", none},
        ParseCase{u"-log:a.log -log:", false, false, none, none},
        ParseCase{u"-log:ab\"xy z", false, false, u"ab\"xy", none},
        // Arguments are separated by any run of blanks, tabs included.
        ParseCase{u"-log:a.log  -openfile:b", false, false, u"a.log", u"b"},
        ParseCase{u"\t-log:a\t \t-openfile:b\t", false, false, u"a", u"b"},
        // Text that does not start an argument with a hyphen-minus is never an option.
        ParseCase{u"x-log:a", false, false, none, none},
        ParseCase{u"xy-log:a", false, false, none, none},
        ParseCase{u"C:\\docs\\my-file.txt", false, false, none, none},
        ParseCase{u"\"C:\\my docs\\a -log:b\" -openfile:c", false, false, none, u"c"},
        // After a value the rest of its argument is passed over, even right behind a quote.
        ParseCase{u"-log:\"a b\"-x -openfile:c", false, false, u"a b", u"c"},
        ParseCase{u"-log:a\"b -openfile:c", false, false, u"a\"b", u"c"},
        // Every double quote at the value's first position opens quoting, so "" quotes what
        // follows it.
        ParseCase{u"-log:\"\" -openfile:c", false, false, u" -openfile:c", none},
        ParseCase{u"-openfile:\u00e9\u4e2d.txt", false, false, none, u"\u00e9\u4e2d.txt"},
        ParseCase{u"-? -bogus", true, true, none, none}));

// In the third call the quotes switch inside the name, so the blank within "b c" belongs to it and
// only the blank before x ends it.
TEST(CommandLineTailTest, PassesOverTheProgramNameAndTheBlanksAfterIt) {
  EXPECT_EQ(commandLineTail(u"LumoraHost.exe -log:a"), u"-log:a");
  EXPECT_EQ(commandLineTail(u"\"C:\\Program Files\\L\\LumoraHost.exe\"  \t-?"), u"-?");
  EXPECT_EQ(commandLineTail(u"C:\\a\"b c\"d.exe x"), u"x");
  EXPECT_EQ(commandLineTail(u"LumoraHost.exe"), u"");
  EXPECT_EQ(commandLineTail(u""), u"");
}

// Arguments as POSIX hands them over: each one is whole, and its value is the rest of it as it
// stands, whatever blanks and quotes it holds.
struct ArgumentsCase {
  std::vector<std::u16string> arguments;
  bool showUsage;
  bool unknownOption;
  std::optional<std::u16string> logPath;
  std::optional<std::u16string> openFilePath;
};

// Each argument is bracketed, so {"a b"} and {"a", "b"} print differently.
std::ostream& operator<<(std::ostream& out, const ArgumentsCase& c) {
  for (const std::u16string& argument : c.arguments) {
    out << '[';
    for (char16_t unit : argument) out << (unit < 0x80 ? static_cast<char>(unit) : '?');
    out << ']';
  }
  return out;
}

class ParseArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ParseArgumentsTest, GivesTheExpectedOptions) {
  const ArgumentsCase& c = GetParam();
  const LaunchOptions options = parseArguments(c.arguments);
  EXPECT_EQ(options.showUsage, c.showUsage);
  EXPECT_EQ(options.unknownOption, c.unknownOption);
  EXPECT_EQ(options.logPath, c.logPath);
  EXPECT_EQ(options.openFilePath, c.openFilePath);
}

// Unlike the tail table, nothing here is split or unquoted. One argument -openfile:a -log:b sets
// only the file path, to a -log:b, and a leading quote stays in the value. A bare - is unknown,
// while -?x only asks for usage.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseArgumentsTest,
    ::testing::Values(
        ArgumentsCase{{}, false, false, none, none},
        ArgumentsCase{{u"-openfile:My \"draft\" notes.lum"}, false, false, none,
                      u"My \"draft\" notes.lum"},
        ArgumentsCase{{u"-log:\"quoted.log"}, false, false, u"\"quoted.log", none},
        ArgumentsCase{{u"-log: a\tb "}, false, false, u" a\tb ", none},
        ArgumentsCase{{u"-openfile:a -log:b"}, false, false, none, u"a -log:b"},
        ArgumentsCase{{u"-bogus", u"x"}, true, true, none, none},
        ArgumentsCase{{u"-"}, true, true, none, none},
        ArgumentsCase{{u"-LOG:a"}, true, true, none, none},
        ArgumentsCase{{u"-?x"}, true, false, none, none},
        ArgumentsCase{{u"-log:a", u"-?", u"-openfile:b"}, true, false, u"a", u"b"},
        ArgumentsCase{{u"-log:a", u"-log:b"}, false, false, u"b", none},
        ArgumentsCase{{u"-log:a", u"-log:"}, false, false, none, none},
        ArgumentsCase{{u"-openfile:"}, false, false, none, none},
        // Other arguments are ignored, whatever they hold.
        ArgumentsCase{{u"", u"plain", u"my -log:x", u"\"-bogus\"", u"-log:a"}, false, false,
                      u"a", none},
        ArgumentsCase{{u"-openfile:\u00e9\u4e2d\U0001F600.lum"}, false, false, none,
                      u"\u00e9\u4e2d\U0001F600.lum"}));

}  // namespace
}  // namespace lumora
