/*
 * Tests for the xml::Document wrapper. The fixture writes raw bytes to a file in a temporary
 * folder, loads that file through xml::Document, and free helpers then select nodes by query and
 * read attribute text. The cases check several things: ill-formed input, any DOCTYPE, and paths
 * that are not files are refused. Each encoding gives the same text, and attribute values come
 * back normalised. Large documents load on non-Windows builds, queries return the first match in
 * document order, and attributes are found by their exact qualified name. SetUp initialises COM
 * before each test body creates any document.
 */
#include "xml/xml_document.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace lumora {
namespace {

using testing::TempDir;
using namespace std::string_literals;

// A document with an entity that would grow to a billion "lol"s if it were ever expanded.
const std::string kEntityBomb =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE Registry [\n"
    " <!ENTITY lol \"lol\">\n"
    " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
    " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
    " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
    " <!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
    " <!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
    " <!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
    " <!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
    " <!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
    " <!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
    "]>\n"
    "<Registry><Value data=\"&lol9;\">&lol9;</Value></Registry>\n";

class XmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { os::initializeCom(); }

  // A document loaded from a file holding `bytes`, or nothing when the load was refused.
  std::optional<xml::Document> load(const std::string& bytes) {
    // The bytes go under one fixed name in the fixture's folder, and the load uses the path that
    // write returns.
    return loadPath(dir_.write(u"registry.xml", bytes));
  }

  static std::optional<xml::Document> loadPath(const std::u16string& path) {
    std::optional<xml::Document> document = xml::Document::create();
    // A failed create is reported as a test failure here, so a test expecting refusal cannot pass
    // only because no document could be made at all.
    EXPECT_TRUE(document);
    std::optional<xml::String> pathText = xml::String::make(path);
    // A path that cannot become an xml::String gives nullopt, the same result as a refused load.
    if (!document || !pathText || !document->load(*pathText)) return std::nullopt;
    return document;
  }

  TempDir dir_;
};

std::optional<xml::Node> select(const xml::Document& document, std::u16string_view query) {
  std::optional<xml::String> text = xml::String::make(query);
  // Returns nullopt both when the query cannot be converted and when selectSingleNode finds no
  // match.
  if (!text) return std::nullopt;
  return document.selectSingleNode(*text);
}

std::optional<xml::Node> attribute(const xml::Node& element, std::u16string_view name) {
  std::optional<xml::AttributeMap> attributes = element.attributes();
  std::optional<xml::String> nameText = xml::String::make(name);
  // A node without an attribute map, such as an attribute node, gives nullopt here rather than
  // failing.
  if (!attributes || !nameText) return std::nullopt;
  return attributes->namedItem(*nameText);
}

// The text of attribute `name` of the first element that `query` selects.
std::optional<std::u16string> attributeText(const xml::Document& document,
                                            std::u16string_view query, std::u16string_view name) {
  std::optional<xml::Node> element = select(document, query);
  if (!element) return std::nullopt;
  std::optional<xml::Node> item = attribute(*element, name);
  if (!item) return std::nullopt;
  return item->text();
}

TEST_F(XmlDocumentTest, RefusesWhatIsNoWellFormedDocumentWithoutDtd) {
  // The DTD and secret file exist beside the document, so the external-DTD and external-entity
  // cases are refused for their DOCTYPE and not for a missing target.
  dir_.write(u"registry.dtd", "<!ELEMENT Registry ANY>\n");
  dir_.write(u"secret.txt", "secret");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"blanks only", " \r\n"},
      {"binary garbage", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xD8"s},
      {"truncated", "<Registry><Key name=\"Machine\">"},
      {"two document elements", "<Registry/><Registry/>"},
      {"mismatched tags", "<Registry></Key>"},
      {"no document element", "<?xml version=\"1.0\"?><!-- nothing -->"},
#ifndef _WIN32
      // As MSXML 6.0 on Windows refuses it; Wine's MSXML accepts it.
      {"undeclared namespace prefix", "<Registry><x:Value data=\"a\"/></Registry>"},
#endif
      {"internal subset", "<!DOCTYPE Registry [<!ELEMENT Registry ANY>]><Registry/>"},
      {"DOCTYPE without subset", "<!DOCTYPE Registry><Registry/>"},
      {"external DTD beside it", "<!DOCTYPE Registry SYSTEM \"registry.dtd\"><Registry/>"},
      {"external DTD on the network",
       "<!DOCTYPE Registry SYSTEM \"http://127.0.0.1:9/registry.dtd\"><Registry/>"},
      {"external entity",
       "<!DOCTYPE Registry [<!ENTITY s SYSTEM \"secret.txt\">]><Registry>&s;</Registry>"},
      {"entity bomb", kEntityBomb},
  };
  for (const auto& c : cases) {
    // Every case reuses the same file name, and each one must give nullopt from load.
    EXPECT_FALSE(load(c.bytes)) << c.what;
  }
}

TEST_F(XmlDocumentTest, RefusesPathsWithoutAFile) {
  EXPECT_FALSE(loadPath(dir_.file(u"missing.xml")));
  // The fixture folder itself is a directory, not a file, and must be refused.
  EXPECT_FALSE(loadPath(dir_.u16()));  // a folder
  EXPECT_FALSE(loadPath(u""));
}

TEST_F(XmlDocumentTest, ReadsAttributeTextInEveryEncoding) {
  // The text mixes a Latin letter, a CJK character and U+1F600, which lies outside the BMP and so
  // needs a surrogate pair in UTF-16 (D83D DE00, written little-endian in the last case).
  const std::u16string expected = u"C:\\J\u00e9\\\u4e2d\U0001F600";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8 without declaration",
       "<Registry><Value data=\"C:\\J\xC3\xA9\\\xE4\xB8\xAD\xF0\x9F\x98\x80\"/></Registry>"},
      {"UTF-8 with byte-order mark",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<Registry><Value data=\"C:\\J\xC3\xA9\\\xE4\xB8\xAD\xF0\x9F\x98\x80\"/></Registry>"},
      {"character references",
       "<Registry><Value data=\"C:\\J&#xE9;\\&#20013;&#x1F600;\"/></Registry>"},
      {"UTF-16LE with byte-order mark",
       "\xFF\xFE<\0R\0e\0g\0i\0s\0t\0r\0y\0>\0<\0V\0a\0l\0u\0e\0 \0d\0a\0t\0a\0=\0\"\0"
       "C\0:\0\\\0J\0\xE9\0\\\0\x2D\x4E\x3D\xD8\x00\xDE\"\0/\0>\0"
       "<\0/\0R\0e\0g\0i\0s\0t\0r\0y\0>\0"s},
  };
  for (const auto& c : cases) {
    std::optional<xml::Document> document = load(c.bytes);
    ASSERT_TRUE(document) << c.what;
    // Each encoding must decode to exactly the same UTF-16 attribute text.
    EXPECT_EQ(attributeText(*document, u"/Registry/Value", u"data"), expected) << c.what;
  }
}

TEST_F(XmlDocumentTest, AttributeTextIsTheParsedValue) {
  const struct {
    std::string attribute;
    std::u16string expected;
  } cases[] = {
      {"data=\"\"", u""},
      {"data='single'", u"single"},
      {"data=\"A&amp;B &lt;&gt; &quot;&apos;\"", u"A&B <> \"'"},
      {"data=\"  padded  \"", u"  padded  "},
      {"data=\"line\nbreak&#9;tab\"", u"line break\ttab"},  // a literal line end is a blank
  };
  for (const auto& c : cases) {
    std::optional<xml::Document> document =
        load("<Registry><Value " + c.attribute + "/></Registry>");
    ASSERT_TRUE(document) << c.attribute;
    // Entities are resolved and surrounding blanks are kept, so the comparison is against the
    // parsed value, not the raw attribute text.
    EXPECT_EQ(attributeText(*document, u"/Registry/Value", u"data"), c.expected) << c.attribute;
  }
}

#ifndef _WIN32
// libxml2 allows a single text ten million bytes by default. (Wine's MSXML, built on libxml2, keeps
// that limit, so the case says nothing about Windows' own MSXML and runs only here.)
TEST_F(XmlDocumentTest, ReadsWellFormedDocumentsOfAnySize) {
  // At 12 MiB, each case is larger than libxml2's default limit of ten million bytes for a single
  // text.
  const std::string big(12 * 1024 * 1024, 'x');
  const struct {
    const char* what;
    std::string bytes;
    std::u16string data;
  } cases[] = {
      {"a long comment", "<Registry><!--" + big + "--><Value data=\"after\"/></Registry>",
       u"after"},
      {"a long text", "<Registry>" + big + "<Value data=\"after\"/></Registry>", u"after"},
      {"a long attribute value", "<Registry><Value data=\"" + big + "\"/></Registry>",
       std::u16string(big.begin(), big.end())},
  };
  for (const auto& c : cases) {
    std::optional<xml::Document> document = load(c.bytes);
    ASSERT_TRUE(document) << c.what;
    // EXPECT_EQ would print both values on failure, and one of them can be 12 MiB, so a plain
    // comparison is used instead.
    EXPECT_TRUE(attributeText(*document, u"/Registry/Value", u"data") == c.data) << c.what;
  }
}
#endif

TEST_F(XmlDocumentTest, SelectsTheFirstMatchInDocumentOrder) {
  std::optional<xml::Document> document = load(
      "<Registry>"
      "<Key name=\"a\"><Key name=\"b\"><Value name=\"v\" data=\"deep\"/></Key></Key>"
      "<Key name=\"a\"><Value name=\"v\" data=\"first\"/><Value name=\"v\" data=\"second\"/></Key>"
      "<Key name=\"a\"><Value name=\"v\" data=\"third\"/></Key>"
      "</Registry>");
  ASSERT_TRUE(document);
  // The first Key named a holds only a nested Key, with no direct Value, so the second Key's first
  // Value matches.
  EXPECT_EQ(attributeText(*document, u"/Registry/Key[@name='a']/Value[@name='v']", u"data"),
            u"first");
  // The descendant search reaches the nested Value first in document order, ahead of the shallower
  // ones that come later.
  EXPECT_EQ(attributeText(*document, u"//Value[@name='v']", u"data"), u"deep");
  EXPECT_FALSE(select(*document, u"/Registry/Key[@name='A']/Value"));  // names are exact
  // The root element is Registry, so an absolute /Key matches nothing.
  EXPECT_FALSE(select(*document, u"/Key"));
}

TEST_F(XmlDocumentTest, FindsAttributesByQualifiedName) {
  std::optional<xml::Document> document = load(
      "<Registry xmlns:x=\"urn:x\">"
      "<Value x:data=\"prefixed\" Data=\"upper\"/>"
      "<Value x:data=\"prefixed\" data=\"plain\"/>"
      "</Registry>");
  ASSERT_TRUE(document);
  // The first Value has only x:data and Data, so a lookup of plain data fails: both the prefix and
  // letter case are part of the name.
  EXPECT_EQ(attributeText(*document, u"/Registry/Value", u"data"), std::nullopt);
  EXPECT_EQ(attributeText(*document, u"/Registry/Value", u"x:data"), u"prefixed");
  // The positional predicate [2] selects the second Value, which does carry a plain data
  // attribute.
  EXPECT_EQ(attributeText(*document, u"/Registry/Value[2]", u"data"), u"plain");
}

TEST_F(XmlDocumentTest, OnlyElementsHaveAttributes) {
  std::optional<xml::Document> document = load("<Registry><Value data=\"x\"/></Registry>");
  ASSERT_TRUE(document);
  std::optional<xml::Node> data = select(*document, u"/Registry/Value/@data");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->text(), u"x");
  // An attribute node has text but no attribute map.
  EXPECT_FALSE(data->attributes());
}

}  // namespace
}  // namespace lumora
