// What an XML element holds besides its children: attributes, verbatim
// sections, and the kinds of the entries in its document order. Shared by the
// element handles (xml_element.h) and the storage behind them (xml_node.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvik {

// Kinds of the entries in an element's document order (entry = index * 4 + kind).
enum XmlItemKind : int32_t {
  kXmlChild = 0,
  kXmlAttribute = 1,
  kXmlText = 2,
  kXmlVerbatim = 3,
};

struct XmlAttribute {
  std::u16string name;
  std::optional<std::u16string> value;  // absent for an attribute written without "="
};

struct XmlVerbatim {
  int marker = 0;  // index into kXmlMarkers (xml_element.h)
  std::u16string content;
};

}  // namespace tolvik
