// Writes an element back out as one compact line without indentation.
#pragma once

#include <optional>
#include <string>

#include "records/xml_element.h"

namespace tolvik {

// The element written out; the document element writes only its content.
// Attribute values and texts are entity-encoded, names are written unchanged,
// an attribute without a value is written as its bare name. An empty handle
// gives no text.
std::optional<std::u16string> WriteXmlText(const XmlElement& element);

}  // namespace tolvik
