/*
 * Reads literal texts, writes them back with WriteXmlText, and compares the single-line result.
 * The cases cover quote forms, entities, empty elements, declarations, top-level text and a
 * detached child.
 */
#include "records/xml_writer.h"

#include <gtest/gtest.h>

#include "records/xml_reader.h"

namespace tolvik {
namespace {

// Expects a clean parse; "<nothing>" appears only when the writer gives no text.
std::u16string Rewrite(const char16_t* text) {
  XmlParseResult result;
  const XmlElement document = ParseXmlText(text, &result);
  EXPECT_EQ(result.errorCode, kXmlOk);
  return WriteXmlText(document).value_or(u"<nothing>");
}

// The line feeds between tags never become text, because Next skips white space before each token;
// single quotes and the unquoted value come out in double quotes.
TEST(XmlWriterTest, RecordFileBecomesOneLine) {
  EXPECT_EQ(Rewrite(u"<root><Item user=\"a\" port=\"80\"/>\n<Item user='b' port=81 />\n</root>"),
            u"<root><Item user=\"a\" port=\"80\"/><Item user=\"b\" port=\"81\"/></root>");
}

TEST(XmlWriterTest, Forms) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"<a v='say \"hi\" &amp; &apos;bye&apos; &lt;&gt;'/>",
       u"<a v=\"say &quot;hi&quot; &amp; &apos;bye&apos; &lt;&gt;\"/>"},
      {u"<a bare x=1/>", u"<a bare x=\"1\"/>"},
      {u"<a>t &amp; \"u\"</a>", u"<a>t &amp; &quot;u&quot;</a>"},
      {u"<A><!--c--><b></b><![CDATA[<x>]]></a>", u"<A><!--c--><b/><![CDATA[<x>]]></A>"},
      {u"<?xml version=\"1.0\"?><root></root>", u"<?xml version=\"1.0\"?><root/>"},
      {u"top<a/>", u"top<a/>"},
      {u"", u""},
  };
  // The mixed-case end tag is written from the start name, and the empty input writes as an empty
  // string.
  for (const Case& c : cases) EXPECT_EQ(Rewrite(c.in), c.out);
  EXPECT_FALSE(WriteXmlText(XmlElement()).has_value());
}

TEST(XmlWriterTest, RootWithDetachedOnlyChild) {
  const XmlElement document = ParseXmlText(u"<root><Item user=\"a\"/></root>");
  const XmlElement root = FindChild(document, u"root", 0);
  {
    const XmlElement item = FindChild(root, u"Item", 0);
    DetachElement(item);
    EXPECT_EQ(root.ChildCount(), 1);  // still there while a handle holds it
  }
  // Once the last handle on the item is gone, root has no children left and is written as an empty
  // element.
  EXPECT_EQ(*WriteXmlText(root), u"<root/>");
}

}  // namespace
}  // namespace tolvik
