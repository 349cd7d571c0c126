// An in-memory XML tree over UTF-16 text: reference-counted element handles.
//
// An element is owned by its parent's child list (one reference) and by every
// XmlElement handle that refers to it (one reference each). The nameless
// document element returned by ParseXmlText has no parent and lives as long as
// a handle to it does. Queries on an empty handle yield an empty handle or no
// value, never an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/xml_items.h"

namespace tolvik {

struct XmlNode;

// Verbatim sections: the content between the markers is taken unchanged.
// Opening markers are recognised without regard to case, in this order;
// closing markers are searched case-sensitively.
struct XmlMarker {
  std::u16string_view opening;
  std::u16string_view closing;
};
constexpr int kXmlMarkerCount = 5;
extern const XmlMarker kXmlMarkers[kXmlMarkerCount];

class XmlElement {
 public:
  XmlElement() = default;
  XmlElement(const XmlElement& other);
  XmlElement(XmlElement&& other) noexcept;
  XmlElement& operator=(const XmlElement& other);
  XmlElement& operator=(XmlElement&& other) noexcept;
  ~XmlElement();

  bool IsEmpty() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }
  // Drops this handle's reference; the handle becomes empty.
  void Reset();

  // The tag name; nullptr for the document element or an empty handle.
  const std::u16string* Name() const;
  // Set for an element opened with "<?".
  bool IsDeclaration() const;
  XmlElement Parent() const;

  int32_t ChildCount() const;
  XmlElement Child(int32_t index) const;
  int32_t TextCount() const;
  const std::u16string* Text(int32_t index) const;
  int32_t VerbatimCount() const;
  const XmlVerbatim* Verbatim(int32_t index) const;
  int32_t AttributeCount() const;
  const XmlAttribute* Attribute(int32_t index) const;
  // Document order of all items, see XmlItemKind.
  int32_t OrderCount() const;
  int32_t OrderEntry(int32_t index) const;

  // Number of references (parent's list plus handles); 0 for an empty handle.
  int32_t ReferenceCount() const;

  bool SameElement(const XmlElement& other) const { return node_ == other.node_; }

  // For the reader and the writer: wraps a node, adding a reference.
  static XmlElement FromNode(XmlNode* node);
  XmlNode* node() const { return node_; }

 private:
  XmlNode* node_ = nullptr;
};

// The n-th child element (from 0) whose name matches `name` without regard to
// letter case, or an empty handle. Texts and verbatim sections do not count.
XmlElement FindChild(const XmlElement& element, std::u16string_view name, int n);

// The value of the first attribute whose name matches `name` without regard to
// case; nullptr when there is none or it has no value. The value belongs to the
// element and stays valid while the element lives.
const std::u16string* FindAttribute(const XmlElement& element, std::u16string_view name);

// Gives up the parent's reference to the element. When the caller then
// releases its last handle, the element leaves its parent and is freed with
// everything below it. Does nothing for an element without a parent or one
// already detached.
void DetachElement(const XmlElement& element);

// Name comparison used throughout the tree: ASCII letters without regard to case.
bool XmlNamesEqual(std::u16string_view a, std::u16string_view b);

}  // namespace tolvik
