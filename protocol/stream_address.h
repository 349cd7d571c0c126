// Splitting of a stream address as OpenUrl reads it: fields between ':' and
// '/', the second the host, the third the port, the fourth the source number,
// the fifth to seventh the channel (the last one counts).
#pragma once

#include <cstdint>
#include <string>

namespace tolvik {

struct StreamAddress {
  std::string host;  // 8-bit text, at most 255 bytes
  int port = 0;      // never 0
  uint32_t sourceNumber = 0;
  int32_t channel = 0;  // a value above 1000 counts as 0
};

// Leading decimal digits of a text (after blanks and a sign), as the
// handheld's integer conversion reads them; capped at 0x7fffffff.
int64_t LeadingNumber(const std::string& text);

// False when the address is unusable (fewer than seven fields or port 0).
bool SplitStreamAddress(const std::u16string& address, StreamAddress* out);

}  // namespace tolvik
