/*
 * Serializes an XmlNode subtree into one string. WriteNode writes the tag with every entry of the
 * attribute list, then hands the content to WriteContent. WriteContent walks the order entries and
 * recurses into WriteNode for children. Texts are entity-encoded, and verbatim sections are
 * written unchanged between their markers.
 */
#include "records/xml_writer.h"

#include "records/xml_entities.h"
#include "records/xml_node.h"

namespace tolvik {
namespace {

void WriteNode(const XmlNode* node, std::u16string& out);

void WriteContent(const XmlNode* node, std::u16string& out) {
  for (int32_t entry : node->order) {
    // Each entry is index * 4 + kind. Attribute entries fall to the default case, since the tag
    // has already written them.
    const size_t index = size_t(entry >> 2);
    switch (entry & 3) {
      case kXmlChild:
        WriteNode(node->children[index], out);
        break;
      case kXmlText:
        AppendXmlEntitiesEncoded(node->texts[index], out);
        break;
      case kXmlVerbatim: {
        const XmlVerbatim& verbatim = node->verbatims[index];
        out += kXmlMarkers[verbatim.marker].opening;
        out += verbatim.content;
        out += kXmlMarkers[verbatim.marker].closing;
        break;
      }
      default:
        break;  // attributes are written in the tag
    }
  }
}

void WriteNode(const XmlNode* node, std::u16string& out) {
  if (!node->name) {
    WriteContent(node, out);
    return;
  }
  out += u'<';
  if (node->declaration) out += u'?';
  out += *node->name;
  for (const XmlAttribute& attribute : node->attributes) {
    out += u' ';
    out += attribute.name;
    if (attribute.value) {
      out += u"=\"";
      AppendXmlEntitiesEncoded(*attribute.value, out);
      out += u'"';
    }
  }
  // As in the reader, a declaration has no end tag, so its content follows directly after "?>".
  if (node->declaration) {
    out += u"?>";
    WriteContent(node, out);
    return;
  }
  // Judged by the stored lists, not the order entries. Attributes alone still give "<name/>", even
  // when the element was read with an end tag.
  if (node->children.empty() && node->texts.empty() && node->verbatims.empty()) {
    out += u"/>";
    return;
  }
  out += u'>';
  WriteContent(node, out);
  // The end tag repeats the stored start name, so a case mismatch in the source is not kept.
  out += u"</";
  out += *node->name;
  out += u'>';
}

}  // namespace

std::optional<std::u16string> WriteXmlText(const XmlElement& element) {
  if (element.IsEmpty()) return std::nullopt;
  std::u16string out;
  WriteNode(element.node(), out);
  return out;
}

}  // namespace tolvik
