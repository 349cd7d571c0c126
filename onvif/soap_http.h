// SOAP 1.2 over HTTP through libcurl: one POST, answered HTTP digest
// challenges, bounded time and answer size, http:// only, no redirects.
#pragma once

#include <string>

namespace tolvik {

struct HttpReply {
  long status = 0;    // HTTP status; 0 when no answer came
  std::string body;
  bool challenged = false;  // the answer asks for HTTP digest credentials
  std::string error;  // transport failure (no answer); empty otherwise
};

HttpReply PostSoap(const std::string& url, const std::string& body, const std::string& user,
                   const std::string& password, int timeout_ms);

}  // namespace tolvik
