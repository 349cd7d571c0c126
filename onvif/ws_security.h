// WS-UsernameToken with a password digest, the credentials ONVIF cameras
// take in the SOAP header: Base64(SHA-1(nonce + created + password)), with
// "created" on the camera's clock.
#pragma once

#include <cstdint>
#include <string>

namespace tolvik {

// Base64 of SHA-1(nonce + created + password); nonce is raw bytes.
std::string PasswordDigest(const std::string& nonce, const std::string& created,
                           const std::string& password);

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970 (UTC).
std::string IsoUtcTime(int64_t unix_time);

std::string Base64(const std::string& bytes);

// The <Security> header element for user and password, stamped `created`,
// with the given raw nonce. Text is XML-escaped.
std::string UsernameTokenHeader(const std::string& user, const std::string& password,
                                int64_t created, const std::string& nonce);

// Text with &, <, >, " and ' as XML entities.
std::string XmlEscape(const std::string& text);

}  // namespace tolvik
