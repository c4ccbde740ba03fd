// The Windows narrow conversion: texts in a code page, exactly or not at all, and paths that a code
// page cannot spell handed over in their short form.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "platform/os.h"
#include "platform/win32_util.h"
#include "support/temp_dir.h"

namespace lumora::os {
namespace {

using testing::TempDir;

struct ConversionCase {
  UINT codePage;
  std::u16string text;
  std::optional<std::string> bytes;  // nothing: the code page has no exact form for the text
};

// In each row's code page whatever the process's own code page is. Best-fit look-alikes (l for
// U+0142, e for U+00E9, 8 for U+221E) and the default character are refused.
const ConversionCase kConversions[] = {
    {1252, u"", ""},
    {1252, u"caf\u00E9 \u20AC", "caf\xE9 \x80"},
    {1252, u"\u0142", std::nullopt},
    {1252, u"\u221E", std::nullopt},
    {1252, u"\u0418\u0432\u0430\u043D", std::nullopt},
    {1252, u"?", "?"},
    {1250, u"\u0142\u00E9", "\xB3\xE9"},
    {1251, u"\u0418\u0432\u0430\u043D", "\xC8\xE2\xE0\xED"},
    {1251, u"caf\u00E9", std::nullopt},
    {1251, u"\u5C71", std::nullopt},
    {932, u"\u5C71\u7530", "\x8E\x52\x93\x63"},
    {932, u"\u0416", "\x84\x47"},
    {932, u"\u00E9", std::nullopt},
    {CP_UTF8, u"\u5C71 \u0142 \U0001F600", "\xE5\xB1\xB1 \xC5\x82 \xF0\x9F\x98\x80"},
    {CP_UTF8, std::u16string(1, u'\xD800') + u"x", std::nullopt},
    {CP_UTF8, u"x" + std::u16string(1, u'\xDC00'), std::nullopt},
};

TEST(CodePageTest, ConvertsExactlyOrNotAtAll) {
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE("code page " + std::to_string(c.codePage) + ", case " +
                 std::to_string(&c - kConversions));
    const std::optional<std::string> bytes = win32::toCodePage(c.codePage, c.text);
    EXPECT_EQ(bytes, c.bytes);
    // What converts comes back unchanged.
    if (bytes) {
      EXPECT_EQ(win32::fromCodePage(c.codePage, *bytes), c.text);
    }
  }
}

// toNarrow gives the bytes of the process's own code page (the test runs' code page follows
// their locale under Wine), and fromNarrow reads them back.
TEST(CodePageTest, TheNarrowFormIsTheSystemCodePages) {
  const struct {
    UINT codePage;
    // The bytes of "caf\u00E9", "\u0418\u0432\u0430\u043D" and "\u5C71\u7530", where it has them.
    std::optional<std::string> cafe, ivan, yamada;
  } kKnown[] = {
      {1252, "caf\xE9", std::nullopt, std::nullopt},
      {1251, std::nullopt, "\xC8\xE2\xE0\xED", std::nullopt},
      {932, std::nullopt, std::nullopt, "\x8E\x52\x93\x63"},
  };
  const UINT codePage = GetACP();
  const auto known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                  [&](const auto& k) { return k.codePage == codePage; });
  if (known == std::end(kKnown)) GTEST_SKIP() << "no known bytes for code page " << codePage;
  const std::pair<std::u16string, std::optional<std::string>> cases[] = {
      {u"plain -Dx=1", "plain -Dx=1"},
      {u"caf\u00E9", known->cafe},
      {u"\u0418\u0432\u0430\u043D", known->ivan},
      {u"\u5C71\u7530", known->yamada},
      {u"\u0142", std::nullopt},  // in none of them; no best-fit "l"
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(toNarrow(text), bytes);
    if (bytes) {
      EXPECT_EQ(fromNarrow(*bytes), text);
    }
  }
}

// The long form of an existing path, for checking what a short form names.
std::u16string longPathOf(const std::u16string& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetLongPathNameW(reinterpret_cast<const wchar_t*>(path.c_str()), buffer,
                                        MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), length);
}

TEST(CodePageTest, APathTheCodePageCannotSpellGoesInItsShortForm) {
  TempDir dir;
  // Spellable in no code page but UTF-8 and the East Asian ones: the Cyrillic folder and the CJK
  // name together.
  const std::u16string jar =
      dir.write(u"\u0418\u0432\u0430\u043D/\u5C71\u7530 \u0142.jar", "jar");
  const std::u16string canonical = longPathOf(jar);
  ASSERT_FALSE(canonical.empty());

  const std::optional<std::string> narrow = toNarrowPath(canonical);
  ASSERT_TRUE(narrow);
  if (toNarrow(canonical)) {
    EXPECT_EQ(narrow, toNarrow(canonical));  // the long form, as it is
  } else {
    const std::u16string shortForm = fromNarrow(*narrow);
    EXPECT_NE(shortForm, canonical);
    EXPECT_EQ(longPathOf(shortForm), canonical);
  }

  // A path that does not exist has no short form: nothing, unless it can be spelled as it is.
  const std::u16string missing = dir.file(u"\u5C71\u7530 \u0142 missing.jar");
  EXPECT_EQ(toNarrowPath(missing), toNarrow(missing));
  // A path the code page spells stays as it is.
  const std::u16string plain = dir.write(u"plain.jar", "jar");
  EXPECT_EQ(toNarrowPath(plain), toNarrow(plain));
}

}  // namespace
}  // namespace lumora::os
