/*
 * Checks asOneLine against a table of messages: a trailing CR LF, breaks inside the text, mixed
 * trailing blanks, and input that trims down to nothing.
 */
#include "platform/system_message.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(LibraryFormatTest, ASystemMessageBecomesOneLine) {
  const struct {
    std::u16string message, expected;
  } cases[] = {
      {u"The specified module could not be found.\r\n", u"The specified module could not be found."},
      {u"first line\r\nsecond line\r\n", u"first line second line"},
      {u"a\nb\rc  \t\n", u"a b c"},
      {u"\r\n", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(asOneLine(c.message), c.expected);
}

}  // namespace
}  // namespace lumora
