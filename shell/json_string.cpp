/*
 * Builds a quoted JSON string literal from UTF-8 bytes. It escapes quotes, backslashes and control
 * bytes, and copies every other byte as it is.
 */
#include "shell/json_string.h"

#include <cstdio>

namespace tolvik {

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  // Read as unsigned, bytes of 0x80 and above are not below 0x20, so multibyte UTF-8 passes
  // through whole.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace tolvik
