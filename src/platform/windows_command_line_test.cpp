#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace lumora::os {
namespace {

struct Case {
  std::u16string argument;
  std::u16string written;
};

// The forms CommandLineToArgvW reads back as the argument.
TEST(WindowsCommandLine, QuotesWhatTheRuntimeWouldSplitOrUnescape) {
  const Case cases[] = {
      {u"-XX:AOTMode=create", u"-XX:AOTMode=create"},
      {u"", u"\"\""},
      {u"-Dx=a b", u"\"-Dx=a b\""},
      {u"-Dx=a\tb", u"\"-Dx=a\tb\""},
      {u"C:\\a\\b", u"C:\\a\\b"},                    // backslashes alone stay as they are
      {u"C:\\My Files\\", u"\"C:\\My Files\\\\\""},  // doubled before the closing quote
      {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
      {u"a\\\"b", u"\"a\\\\\\\"b\""},                // a backslash before a quote: 2n + 1
      {u"\u0416 x", u"\"\u0416 x\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowsCommandLine(u"C:\\jre\\bin\\javaw.exe", {c.argument}),
              u"\"C:\\jre\\bin\\javaw.exe\" " + c.written);
  }
}

TEST(WindowsCommandLine, TheProgramAloneAndArgumentsInOrder) {
  EXPECT_EQ(windowsCommandLine(u"C:\\Program Files\\j\\javaw.exe", {}),
            u"\"C:\\Program Files\\j\\javaw.exe\"");
  EXPECT_EQ(windowsCommandLine(u"j", {u"a", u"b c", u"d"}), u"\"j\" a \"b c\" d");
}

}  // namespace
}  // namespace lumora::os
