#include "protocol/rtsp_address.h"

#include <cctype>
#include <cstdio>

namespace tolvik {

namespace {

// Start and end of the authority (between "//" and the next '/', '?' or '#').
bool Authority(const std::string& address, size_t* begin, size_t* end) {
  const size_t scheme = address.find("://");
  if (scheme == std::string::npos) return false;
  *begin = scheme + 3;
  *end = address.find_first_of("/?#", *begin);
  if (*end == std::string::npos) *end = address.size();
  return true;
}

std::string PercentEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

AddressCredentials SplitAddressCredentials(const std::string& address) {
  size_t begin = 0, end = 0;
  if (!Authority(address, &begin, &end)) return {address, "", ""};
  const size_t at = address.rfind('@', end - 1);
  if (at == std::string::npos || at < begin) return {address, "", ""};
  const std::string userinfo = address.substr(begin, at - begin);
  const size_t colon = userinfo.find(':');
  AddressCredentials out;
  out.address = address.substr(0, begin) + address.substr(at + 1);
  out.user = PercentDecode(userinfo.substr(0, colon));
  if (colon != std::string::npos) out.password = PercentDecode(userinfo.substr(colon + 1));
  return out;
}

std::string MaskAddressPassword(const std::string& address) {
  size_t begin = 0, end = 0;
  if (!Authority(address, &begin, &end)) return address;
  const size_t at = address.rfind('@', end - 1);
  if (at == std::string::npos || at < begin) return address;
  const size_t colon = address.find(':', begin);
  if (colon == std::string::npos || colon > at) return address;
  return address.substr(0, colon + 1) + "***" + address.substr(at);
}

std::string AddressWithCredentials(const std::string& address, const std::string& user,
                                   const std::string& password) {
  size_t begin = 0, end = 0;
  if (user.empty() || !Authority(address, &begin, &end)) return address;
  if (address.find('@', begin) < end) return address;
  return address.substr(0, begin) + PercentEncode(user) + ":" + PercentEncode(password) + "@" +
         address.substr(begin);
}

AddressHostPort HostPortOf(const std::string& address, const std::string& defaultPort) {
  size_t begin = 0, end = 0;
  if (!Authority(address, &begin, &end)) return {};
  std::string authority = address.substr(begin, end - begin);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  // The port follows the last colon after an IPv6 host's closing bracket.
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  AddressHostPort result{authority, defaultPort};
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    result.host = authority.substr(0, colon);
    const std::string port = authority.substr(colon + 1);
    const bool digits = !port.empty() && port.size() <= 5 &&
                        port.find_first_not_of("0123456789") == std::string::npos;
    if (digits) result.port = port;
  }
  return result;
}

bool IsRtspAddress(const std::string& address) {
  size_t begin = 0, end = 0;
  const bool rtsp = address.rfind("rtsp://", 0) == 0 || address.rfind("rtsps://", 0) == 0;
  return rtsp && Authority(address, &begin, &end) && end > begin;
}

}  // namespace tolvik
