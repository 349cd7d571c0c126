// The five XML entities: &lt; &gt; &amp; &apos; &quot;.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvik {

// Replaces " & ' < > by their entities; everything else is kept.
std::u16string EncodeXmlEntities(std::u16string_view text);
void AppendXmlEntitiesEncoded(std::u16string_view text, std::u16string& out);

// Decodes the five entities (names without regard to case), once. Returns
// false at any other ampersand sequence, with `badOffset` set to the offset of
// its ampersand; `out` then holds what was decoded before it.
bool DecodeXmlEntities(std::u16string_view text, std::u16string& out, size_t& badOffset);

}  // namespace tolvik
