#include "records/xml_element.h"

#include <gtest/gtest.h>

#include "records/xml_reader.h"
#include "records/xml_writer.h"

namespace tolvik {
namespace {

TEST(XmlElementTest, HandlesCountReferences) {
  XmlElement document = ParseXmlText(u"<root><a/><b/></root>");
  EXPECT_EQ(document.ReferenceCount(), 1);
  XmlElement a = FindChild(document.Child(0), u"a", 0);
  EXPECT_EQ(a.ReferenceCount(), 2);  // the parent's list and this handle
  {
    XmlElement copy = a;
    EXPECT_EQ(a.ReferenceCount(), 3);
    copy = a;  // same element: no change
    EXPECT_EQ(a.ReferenceCount(), 3);
    copy = document;
    EXPECT_EQ(a.ReferenceCount(), 2);
    EXPECT_EQ(document.ReferenceCount(), 2);
  }
  // The tree lives while a handle to one of its elements lives... but only the
  // element itself: releasing the document frees the rest, and `a` is orphaned.
  document.Reset();
  EXPECT_EQ(a.ReferenceCount(), 1);
  EXPECT_FALSE(a.Parent());
  EXPECT_EQ(*WriteXmlText(a), u"<a/>");
}

TEST(XmlElementTest, DetachRemovesOnRelease) {
  const XmlElement document = ParseXmlText(u"<root><a/>t<b/><!--c--><c/></root>");
  const XmlElement root = document.Child(0);
  XmlElement b = FindChild(root, u"b", 0);
  DetachElement(b);
  DetachElement(b);  // a second detach gives up nothing more
  EXPECT_EQ(b.ReferenceCount(), 1);
  EXPECT_EQ(root.ChildCount(), 3);
  b.Reset();
  ASSERT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(*root.Child(1).Name(), u"c");
  // Order entries of later children are lowered: a, text, verbatim, c.
  const int32_t order[] = {0 * 4 + 0, 0 * 4 + 2, 0 * 4 + 3, 1 * 4 + 0};
  ASSERT_EQ(root.OrderCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(root.OrderEntry(i), order[i]);
  EXPECT_EQ(*WriteXmlText(root), u"<root><a/>t<!--c--><c/></root>");

  DetachElement(document);  // no parent: nothing happens
  EXPECT_EQ(document.ReferenceCount(), 1);
}

TEST(XmlElementTest, EmptyHandleQueries) {
  const XmlElement empty;
  EXPECT_FALSE(FindChild(empty, u"a", 0));
  EXPECT_EQ(FindAttribute(empty, u"a"), nullptr);
  EXPECT_EQ(empty.Name(), nullptr);
  EXPECT_EQ(empty.ChildCount(), 0);
  EXPECT_EQ(empty.Text(0), nullptr);
  EXPECT_FALSE(empty.Child(0));
  DetachElement(empty);
  const XmlElement document = ParseXmlText(u"<a/>");
  EXPECT_FALSE(FindChild(document, u"a", -1));
  EXPECT_FALSE(document.Child(5));
}

}  // namespace
}  // namespace tolvik
