// The storage behind XmlElement handles; shared by the tree, the reader and
// the writer of this folder only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/xml_items.h"

namespace tolvik {

struct XmlNode {
  std::optional<std::u16string> name;  // absent for the document element
  bool declaration = false;
  XmlNode* parent = nullptr;
  bool heldByParent = false;  // the parent's child list still holds a reference
  std::vector<XmlNode*> children;
  std::vector<std::u16string> texts;
  std::vector<XmlVerbatim> verbatims;
  std::vector<XmlAttribute> attributes;
  std::vector<int32_t> order;
  int32_t references = 0;
};

void RetainXmlNode(XmlNode* node);
// Drops one reference; at 0 the node leaves its parent and is freed.
void ReleaseXmlNode(XmlNode* node);

// Adds a child element held by `parent` (reference count 1).
XmlNode* AddXmlChild(XmlNode* parent, std::u16string_view name, bool declaration);
void AddXmlText(XmlNode* node, std::u16string text);
void AddXmlVerbatim(XmlNode* node, int marker, std::u16string content);
void AddXmlAttribute(XmlNode* node, std::u16string_view name, std::optional<std::u16string> value);

}  // namespace tolvik
