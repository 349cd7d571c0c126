// Quoting text for the JSON lines the client and its tools write (events,
// reports).
#pragma once

#include <string>

namespace tolvik {

// Quotes and escapes a UTF-8 text as a JSON string.
std::string JsonString(const std::string& utf8);

}  // namespace tolvik
