#include "protocol/stream_address.h"

#include <vector>

#include "platform/text_converter.h"
#include "protocol/tcp_socket.h"

namespace tolvik {
namespace {

constexpr size_t kMaxAddressBytes = 1023;

}  // namespace

int64_t LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at each step keeps the value from overflowing: "99999999999" gives 0x7fffffff.
    if (value > 0x7fffffff) value = 0x7fffffff;
  }
  return negative ? -value : value;
}

bool SplitStreamAddress(const std::u16string& address, StreamAddress* out) {
  std::string text = WideToAnsi(address);
  if (text.size() > kMaxAddressBytes) text.resize(kMaxAddressBytes);
  std::vector<std::string> fields;
  std::string field;
  for (char c : text) {
    if (c == ':' || c == '/') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(field);
  if (fields.size() < 7) return false;
  int64_t port = LeadingNumber(fields[2]);
  // Text without leading digits, such as "port", also reads as 0 and is refused.
  if (port == 0) return false;
  int32_t channel = 0;
  for (size_t i = 4; i < 7; ++i) {
    int64_t value = LeadingNumber(fields[i]);
    // Each of fields 4 to 6 overwrites the one before, so only field 6 counts; negative values
    // pass unchanged.
    channel = value > 1000 ? 0 : static_cast<int32_t>(value);
  }
  out->host = fields[1].substr(0, kMaxHostBytes);
  out->port = static_cast<int>(port);
  out->sourceNumber = static_cast<uint32_t>(LeadingNumber(fields[3]));
  out->channel = channel;
  return true;
}

}  // namespace tolvik
