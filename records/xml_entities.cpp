/*
 * Converts the five characters <, >, &, ' and " to and from named XML entities. Encoding replaces
 * each such character with & followed by its table name. Decoding accepts those names in any
 * letter case and stops at the first ampersand that starts none of them.
 */
#include "records/xml_entities.h"

#include <algorithm>
#include <iterator>

#include "records/xml_element.h"

namespace tolvik {
namespace {
struct Entity {
  std::u16string_view name;  // after the ampersand, with the semicolon
  char16_t character;
};
constexpr Entity kEntities[] = {
    {u"lt;", u'<'}, {u"gt;", u'>'}, {u"amp;", u'&'}, {u"apos;", u'\''}, {u"quot;", u'"'},
};
}  // namespace

void AppendXmlEntitiesEncoded(std::u16string_view text, std::u16string& out) {
  for (char16_t c : text) {
    const Entity* entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                        [c](const Entity& e) { return e.character == c; });
    if (entity == std::end(kEntities)) {
      out += c;
    } else {
      out += u'&';
      out += entity->name;
    }
  }
}

std::u16string EncodeXmlEntities(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  AppendXmlEntitiesEncoded(text, out);
  return out;
}

bool DecodeXmlEntities(std::u16string_view text, std::u16string& out, size_t& badOffset) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out += text[i];
      continue;
    }
    const std::u16string_view rest = text.substr(i + 1);
    const Entity* found = nullptr;
    for (const Entity& entity : kEntities) {
      if (rest.size() >= entity.name.size() &&
          XmlNamesEqual(rest.substr(0, entity.name.size()), entity.name)) {
        found = &entity;
        break;
      }
    }
    if (!found) {
      // badOffset is the index of the ampersand in text, and out keeps what was decoded before it.
      // Numeric references such as &#60; fail here as well.
      badOffset = i;
      return false;
    }
    out += found->character;
    // The name includes the semicolon, so for "&lt;" i moves by 3 here and the loop's ++i lands
    // just past the four code units.
    i += found->name.size();
  }
  return true;
}

}  // namespace tolvik
