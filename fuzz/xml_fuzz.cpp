// Fuzzes the XML reader and writer. Each byte becomes one UTF-16 code unit
// (the text ends at the first zero). Whatever the input: no crash, no leak, and
// a document that parsed cleanly, once written and read again, gives the same
// tree, as far as the compact written form can express it (see RoundTripSafe).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "records/xml_element.h"
#include "records/xml_entities.h"
#include "records/xml_reader.h"
#include "records/xml_writer.h"

namespace tolvik {
namespace {

bool StartsWithMarker(const std::u16string& text) {
  for (const XmlMarker& marker : kXmlMarkers) {
    if (text.size() >= marker.opening.size() &&
        XmlNamesEqual(std::u16string_view(text).substr(0, marker.opening.size()), marker.opening)) {
      return true;
    }
  }
  return false;
}

bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

// Names are written unchanged, so a few names read from odd input cannot come
// back as themselves (a name ending in "/" before ">", one that starts with a
// quote, "?" or "/", one that spells a verbatim marker). A declaration has no
// end tag, so only a last one at the top with an attribute comes back the same,
// and a text at the end of the top or a declaration is not read back at all.
bool RoundTripSafe(const XmlElement& element, bool mayBeDeclaration) {
  if (const std::u16string* name = element.Name()) {
    if (name->front() == u'?' || name->front() == u'/' || IsQuote(name->front()) ||
        name->back() == u'/')
      return false;
    if (StartsWithMarker(u"<" + *name + u">") || StartsWithMarker(u"<" + *name + u"/") ||
        StartsWithMarker(u"<" + *name + u" ")) {
      return false;
    }
    if (element.IsDeclaration() && (!mayBeDeclaration || element.AttributeCount() == 0))
      return false;
  }
  for (int32_t i = 0; i < element.AttributeCount(); ++i) {
    const std::u16string& name = element.Attribute(i)->name;
    if (IsQuote(name.front()) || name.back() == u'/') return false;
  }
  const bool topOrDeclaration = !element.Name() || element.IsDeclaration();
  // Without an end tag after it, a last text is pending at the end and dropped.
  const int32_t lastEntry = element.OrderEntry(element.OrderCount() - 1);
  if (topOrDeclaration && lastEntry >= 0 && (lastEntry & 3) == kXmlText) return false;
  for (int32_t i = 0; i < element.ChildCount(); ++i) {
    const bool last = element.OrderEntry(element.OrderCount() - 1) == i * 4 + kXmlChild;
    if (!RoundTripSafe(element.Child(i), topOrDeclaration && last)) return false;
  }
  return true;
}

// Texts kept as written (before a child or a verbatim section) come back
// entity-encoded once more; texts before an end tag were decoded and come back
// unchanged.
bool SameTree(const XmlElement& a, const XmlElement& b) {
  if ((a.Name() == nullptr) != (b.Name() == nullptr)) return false;
  if (a.Name() && *a.Name() != *b.Name()) return false;
  if (a.IsDeclaration() != b.IsDeclaration()) return false;
  if (a.OrderCount() != b.OrderCount() || a.ChildCount() != b.ChildCount() ||
      a.TextCount() != b.TextCount() || a.VerbatimCount() != b.VerbatimCount() ||
      a.AttributeCount() != b.AttributeCount()) {
    return false;
  }
  for (int32_t i = 0; i < a.OrderCount(); ++i) {
    const int32_t entry = a.OrderEntry(i);
    if (entry != b.OrderEntry(i)) return false;
    const int32_t index = entry >> 2;
    switch (entry & 3) {
      case kXmlChild:
        if (!SameTree(a.Child(index), b.Child(index))) return false;
        break;
      case kXmlAttribute: {
        const XmlAttribute* x = a.Attribute(index);
        const XmlAttribute* y = b.Attribute(index);
        if (x->name != y->name || x->value != y->value) return false;
        break;
      }
      case kXmlText: {
        const bool keptAsWritten = i + 1 < a.OrderCount();
        const std::u16string expected =
            keptAsWritten ? EncodeXmlEntities(*a.Text(index)) : *a.Text(index);
        if (*b.Text(index) != expected) return false;
        break;
      }
      case kXmlVerbatim:
        if (a.Verbatim(index)->marker != b.Verbatim(index)->marker ||
            a.Verbatim(index)->content != b.Verbatim(index)->content) {
          return false;
        }
        break;
    }
  }
  return true;
}

[[noreturn]] void Fail(const char* what, const std::u16string& written) {
  std::fprintf(stderr, "xml round trip: %s; written form:\n", what);
  for (char16_t c : written) std::fputc(c < 0x80 ? int(c) : '?', stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace
}  // namespace tolvik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  std::u16string text(data, data + size);

  std::u16string decoded;
  size_t bad = 0;
  if (!DecodeXmlEntities(EncodeXmlEntities(text), decoded, bad) || decoded != text) std::abort();

  XmlParseResult first;
  XmlElement document = ParseXmlText(text.c_str(), &first);
  if (first.errorCode != kXmlOk && first.errorCode != kXmlMissingEndTag) {
    if (document || first.line < 1 || first.column < 1) std::abort();
    return 0;
  }
  const std::u16string written = WriteXmlText(document).value();
  XmlParseResult second;
  const XmlElement again = ParseXmlText(written.c_str(), &second);
  if (first.errorCode == kXmlOk && RoundTripSafe(document, true)) {
    if (second.errorCode != kXmlOk) Fail("written form does not parse cleanly", written);
    if (!SameTree(document, again)) Fail("written form reads back as another tree", written);
  }

  // Detaching and releasing parts of the tree, in and out of order.
  XmlElement first_child = document.Child(0);
  XmlElement grandchild = first_child.Child(0);
  DetachElement(grandchild);
  DetachElement(first_child);
  grandchild.Reset();
  (void)WriteXmlText(document);
  document.Reset();
  (void)FindChild(first_child, u"item", 0);
  (void)FindAttribute(first_child, u"user");
  (void)WriteXmlText(first_child);
  return 0;
}
