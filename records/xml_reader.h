// The forgiving XML reader: accepts unquoted attribute values, attributes
// without a value, missing end tags and top-level text, and keeps as much of a
// damaged document as it could read.
#pragma once

#include <cstdint>

#include "records/xml_element.h"

namespace tolvik {

enum XmlParseError : int32_t {
  kXmlOk = 0,
  // An end tag closed an element further up (some element lacked its own end
  // tag), or an end tag at the top level matched nothing (the rest is unread).
  kXmlMissingEndTag = 1,
  kXmlNameExpected = 4,     // "<" or "<?" not followed by a name
  kXmlBadEndTag = 5,        // "</" not followed by a name and ">"
  kXmlUnmatchedEndTag = 7,  // end tag matching no open element, or unclosed verbatim section
  kXmlUnexpectedToken = 8,  // a token where none of its kind may stand
  kXmlNoText = 10,          // no text was given
  kXmlUnknownEntity = 11,   // an ampersand sequence other than the five entities
  kXmlTooDeep = 12,         // elements nested deeper than kXmlMaxDepth
};

// Elements may nest this deep below the document element.
constexpr int kXmlMaxDepth = 256;

struct XmlParseResult {
  int32_t errorCode = 0;
  int32_t line = 0;    // from 1, set for codes other than 0 and 1
  int32_t column = 0;  // from 1, counted in UTF-16 code units
};

// Parses a terminated UTF-16 text. Returns the nameless document element (its
// children are the top-level elements) when the code is 0 or 1; otherwise an
// empty handle with the code and the line and column where reading stopped
// (for code 11: where the unknown entity's ampersand stands). A null text gives
// code 10 with line 0 and column 0. `result` may be null. Callers use the
// document only when the code is exactly 0.
XmlElement ParseXmlText(const char16_t* text, XmlParseResult* result = nullptr);

}  // namespace tolvik
