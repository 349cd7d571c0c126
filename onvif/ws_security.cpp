/*
 * Builds the WS-Security UsernameToken header that ONVIF requests carry. IsoUtcTime formats the
 * creation time, PasswordDigest hashes nonce, time text and password with SHA-1 through libavutil,
 * and Base64 encodes the hash and the nonce. UsernameTokenHeader uses one timestamp string for
 * both the digest and the Created element so that the two match, and escapes the user name for
 * XML.
 */
#include "onvif/ws_security.h"

#include <ctime>

extern "C" {
#include <libavutil/base64.h>
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace tolvik {

std::string Base64(const std::string& bytes) {
  // The size includes the terminator: a 20-byte digest gives 29 bytes, 28 characters plus NUL.
  std::string out(AV_BASE64_SIZE(bytes.size()), '\0');
  av_base64_encode(out.data(), static_cast<int>(out.size()),
                   reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  // Cuts at the terminator the encoder wrote; empty input leaves an empty string.
  out.resize(out.find('\0'));
  return out;
}

std::string PasswordDigest(const std::string& nonce, const std::string& created,
                           const std::string& password) {
  AVSHA* sha = av_sha_alloc();
  uint8_t digest[20] = {};
  // An allocation failure yields an empty digest, not an exception.
  if (!sha) return "";
  // 160 bits selects SHA-1.
  av_sha_init(sha, 160);
  // The order is nonce, creation time text, password; the nonce enters as raw bytes, not as its
  // Base64 form.
  const std::string input = nonce + created + password;
  av_sha_update(sha, reinterpret_cast<const uint8_t*>(input.data()), input.size());
  av_sha_final(sha, digest);
  av_free(sha);
  return Base64(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string IsoUtcTime(int64_t unix_time) {
  const time_t t = static_cast<time_t>(unix_time);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  // The twenty-character result fits the buffer for four-digit years.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UsernameTokenHeader(const std::string& user, const std::string& password,
                                int64_t created, const std::string& nonce) {
  // The same string feeds the digest and the Created element, so the camera recomputes the
  // identical hash.
  const std::string stamp = IsoUtcTime(created);
  return "<wsse:Security s:mustUnderstand=\"1\" "
         "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
         "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-wssecurity-utility-1.0.xsd\"><wsse:UsernameToken><wsse:Username>" +
         XmlEscape(user) +
         "</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
         PasswordDigest(nonce, stamp, password) +
         "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
         Base64(nonce) + "</wsse:Nonce><wsu:Created>" + stamp +
         "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

}  // namespace tolvik
