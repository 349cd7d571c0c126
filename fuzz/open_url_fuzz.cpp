// Splits arbitrary stream addresses as OpenUrl does. Input bytes are taken in
// pairs as UTF-16 code units (unpaired surrogates included). A usable address
// always gives a host of at most 255 bytes, a port other than 0 and a channel
// of at most 1000.
#include <cstdint>
#include <string>

#include "protocol/stream_address.h"
#include "protocol/tcp_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::u16string address;
  for (size_t i = 0; i + 1 < size; i += 2) {
    address.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  tolvik::StreamAddress parsed;
  if (tolvik::SplitStreamAddress(address, &parsed)) {
    if (parsed.host.size() > tolvik::kMaxHostBytes || parsed.host.empty()) __builtin_trap();
    if (parsed.port == 0 || parsed.channel > 1000) __builtin_trap();
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  int64_t number = tolvik::LeadingNumber(text);
  if (number > 0x7fffffff || number < -0x7fffffff) __builtin_trap();
  return 0;
}
