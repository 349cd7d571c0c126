/*
 * Builds an in-memory XML tree of reference-counted XmlNode objects and implements the XmlElement
 * handle and lookups over it. The Add functions append to a node's child, text, verbatim or
 * attribute list and record the item in the node's order list, which keeps document order across
 * the lists. A reference is either a parent's hold on a child, flagged by heldByParent, or one
 * handle. ReleaseXmlNode frees a node when its count reaches zero.
 */
#include "records/xml_element.h"

#include <algorithm>

#include "records/xml_node.h"

namespace tolvik {

const XmlMarker kXmlMarkers[kXmlMarkerCount] = {
    {u"<![CDATA[", u"]]>"}, {u"<PRE>", u"</PRE>"}, {u"<Script>", u"</Script>"},
    {u"<!--", u"-->"},      {u"<!DOCTYPE", u">"},
};

namespace {
// Only ASCII A to Z are folded; non-ASCII letters compare as they stand.
char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// The low two bits hold the kind and the rest hold the index into that kind's list, so the child
// at index 2 packs to 2 * 4 + kXmlChild. Kinds must stay below 4 for the & 3 and >> 2 decoding
// below to hold.
int32_t OrderEntryFor(int32_t index, XmlItemKind kind) { return index * 4 + kind; }
}  // namespace

bool XmlNamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

void RetainXmlNode(XmlNode* node) { ++node->references; }

void ReleaseXmlNode(XmlNode* node) {
  // A node held by its parent keeps at least that reference. It reaches zero here only after
  // DetachElement gives up the hold, or after the freed parent has cleared its parent pointer.
  if (--node->references > 0) return;
  if (XmlNode* parent = node->parent) {
    auto it = std::find(parent->children.begin(), parent->children.end(), node);
    if (it != parent->children.end()) {
      const int32_t index = int32_t(it - parent->children.begin());
      parent->children.erase(it);
      auto& order = parent->order;
      // This drops the child's own entry and shifts each later child entry down one index. With
      // children a, b and c, removing b at index 1 drops entry 4 and turns c's entry 8 into 4;
      // other kinds keep their indices.
      order.erase(std::remove(order.begin(), order.end(), OrderEntryFor(index, kXmlChild)),
                  order.end());
      for (int32_t& entry : order) {
        if ((entry & 3) == kXmlChild && (entry >> 2) > index) entry -= 4;
      }
    }
    node->parent = nullptr;
  }
  for (XmlNode* child : node->children) {
    // The parent pointer is cleared first, so the recursive release skips the unlinking above and
    // never erases from the vector this loop walks. Children still held by handles survive without
    // a parent.
    child->parent = nullptr;
    if (child->heldByParent) {
      child->heldByParent = false;
      ReleaseXmlNode(child);
    }
  }
  delete node;
}

XmlNode* AddXmlChild(XmlNode* parent, std::u16string_view name, bool declaration) {
  auto* child = new XmlNode;
  child->name = std::u16string(name);
  child->declaration = declaration;
  child->parent = parent;
  child->heldByParent = true;
  // This single reference is the parent's hold. The order entry above uses the size before the
  // push, which is the new child's index.
  child->references = 1;
  parent->order.push_back(OrderEntryFor(int32_t(parent->children.size()), kXmlChild));
  parent->children.push_back(child);
  return child;
}

void AddXmlText(XmlNode* node, std::u16string text) {
  node->order.push_back(OrderEntryFor(int32_t(node->texts.size()), kXmlText));
  node->texts.push_back(std::move(text));
}

void AddXmlVerbatim(XmlNode* node, int marker, std::u16string content) {
  node->order.push_back(OrderEntryFor(int32_t(node->verbatims.size()), kXmlVerbatim));
  node->verbatims.push_back(XmlVerbatim{marker, std::move(content)});
}

void AddXmlAttribute(XmlNode* node, std::u16string_view name, std::optional<std::u16string> value) {
  node->order.push_back(OrderEntryFor(int32_t(node->attributes.size()), kXmlAttribute));
  node->attributes.push_back(XmlAttribute{std::u16string(name), std::move(value)});
}

XmlElement XmlElement::FromNode(XmlNode* node) {
  XmlElement element;
  if (node) {
    RetainXmlNode(node);
    element.node_ = node;
  }
  return element;
}

XmlElement::XmlElement(const XmlElement& other) : node_(other.node_) {
  if (node_) RetainXmlNode(node_);
}

XmlElement::XmlElement(XmlElement&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }

XmlElement& XmlElement::operator=(const XmlElement& other) {
  // Assigning a handle its own element changes no count. Otherwise the new node is retained before
  // the old one is released.
  if (other.node_ == node_) return *this;
  if (other.node_) RetainXmlNode(other.node_);
  XmlNode* old = node_;
  node_ = other.node_;
  if (old) ReleaseXmlNode(old);
  return *this;
}

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  if (this == &other) return *this;
  XmlNode* old = node_;
  node_ = other.node_;
  other.node_ = nullptr;
  if (old) ReleaseXmlNode(old);  // also right when both held the same node
  return *this;
}

XmlElement::~XmlElement() { Reset(); }

void XmlElement::Reset() {
  XmlNode* old = node_;
  node_ = nullptr;
  if (old) ReleaseXmlNode(old);
}

const std::u16string* XmlElement::Name() const {
  // The document element has no name set, so it yields nullptr like an empty handle.
  return node_ && node_->name ? &*node_->name : nullptr;
}
bool XmlElement::IsDeclaration() const { return node_ && node_->declaration; }
XmlElement XmlElement::Parent() const { return node_ ? FromNode(node_->parent) : XmlElement(); }

int32_t XmlElement::ChildCount() const { return node_ ? int32_t(node_->children.size()) : 0; }
XmlElement XmlElement::Child(int32_t index) const {
  // ChildCount is 0 for an empty handle, so this bound check also covers a null node. Text,
  // Verbatim and Attribute rely on the same check.
  if (index < 0 || index >= ChildCount()) return {};
  return FromNode(node_->children[size_t(index)]);
}
int32_t XmlElement::TextCount() const { return node_ ? int32_t(node_->texts.size()) : 0; }
const std::u16string* XmlElement::Text(int32_t index) const {
  return index >= 0 && index < TextCount() ? &node_->texts[size_t(index)] : nullptr;
}
int32_t XmlElement::VerbatimCount() const { return node_ ? int32_t(node_->verbatims.size()) : 0; }
const XmlVerbatim* XmlElement::Verbatim(int32_t index) const {
  return index >= 0 && index < VerbatimCount() ? &node_->verbatims[size_t(index)] : nullptr;
}
int32_t XmlElement::AttributeCount() const { return node_ ? int32_t(node_->attributes.size()) : 0; }
const XmlAttribute* XmlElement::Attribute(int32_t index) const {
  return index >= 0 && index < AttributeCount() ? &node_->attributes[size_t(index)] : nullptr;
}
int32_t XmlElement::OrderCount() const { return node_ ? int32_t(node_->order.size()) : 0; }
int32_t XmlElement::OrderEntry(int32_t index) const {
  // Real entries are never negative, so -1 marks an out-of-range index.
  return index >= 0 && index < OrderCount() ? node_->order[size_t(index)] : -1;
}
int32_t XmlElement::ReferenceCount() const { return node_ ? node_->references : 0; }

XmlElement FindChild(const XmlElement& element, std::u16string_view name, int n) {
  XmlNode* node = element.node();
  if (!node || n < 0) return {};
  for (XmlNode* child : node->children) {
    // n counts down only on matching names, so n = 1 returns the second match; nameless children
    // never match.
    if (child->name && XmlNamesEqual(*child->name, name) && n-- == 0)
      return XmlElement::FromNode(child);
  }
  return {};
}

const std::u16string* FindAttribute(const XmlElement& element, std::u16string_view name) {
  XmlNode* node = element.node();
  if (!node) return nullptr;
  for (const XmlAttribute& attribute : node->attributes) {
    // Only the first attribute with the name counts. If it has no value, the result is nullptr
    // even when a later attribute of that name has one.
    if (XmlNamesEqual(attribute.name, name)) return attribute.value ? &*attribute.value : nullptr;
  }
  return nullptr;
}

void DetachElement(const XmlElement& element) {
  XmlNode* node = element.node();
  if (!node || !node->parent || !node->heldByParent) return;
  // Clearing the flag first makes a second call return early, so the parent's reference is given
  // up once. The node stays in the parent's lists until its last handle goes.
  node->heldByParent = false;
  ReleaseXmlNode(node);
}

}  // namespace tolvik
