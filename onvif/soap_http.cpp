#include "onvif/soap_http.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace tolvik {

namespace {

constexpr size_t kMaxAnswer = 1 << 20;

struct Collected {
  std::string body;
  bool too_large = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* collected = static_cast<Collected*>(user);
  const size_t bytes = size * count;
  if (collected->body.size() + bytes > kMaxAnswer) {
    collected->too_large = true;
    return 0;  // ends the transfer
  }
  collected->body.append(data, bytes);
  return bytes;
}

// Notes an HTTP digest challenge among the answer's header lines.
size_t Header(char* data, size_t size, size_t count, void* user) {
  const size_t bytes = size * count;
  std::string line(data, bytes);
  for (char& ch : line) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (line.rfind("www-authenticate:", 0) == 0 && line.find("digest") != std::string::npos)
    *static_cast<bool*>(user) = true;
  return bytes;
}

struct EasyFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

namespace {

HttpReply Post(const std::string& url, const std::string& body, const std::string& user,
               const std::string& password, int timeout_ms) {
  HttpReply reply;
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
  if (!curl) {
    reply.error = "cannot start an HTTP request";
    return reply;
  }
  std::unique_ptr<curl_slist, ListFree> headers(
      curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8"));
  Collected collected;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &collected);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.challenged);
  if (!user.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_DIGEST);
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  }
  const CURLcode result = curl_easy_perform(c);
  if (collected.too_large) {
    reply.error = "answer too large";
    return reply;
  }
  if (result != CURLE_OK) {
    reply.error = curl_easy_strerror(result);
    return reply;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = std::move(collected.body);
  return reply;
}

}  // namespace

HttpReply PostSoap(const std::string& url, const std::string& body, const std::string& user,
                   const std::string& password, int timeout_ms) {
  // The SOAP header carries the credentials; HTTP digest only for a camera
  // that challenges. (libcurl, set for digest from the start, sends its first
  // POST without a body, which a camera may answer with a fault, not a 401.)
  // A 401 without a challenge is the camera's refusal of the SOAP header's
  // credentials: asking again with digest would only bring that bodiless
  // POST's fault.
  HttpReply reply = Post(url, body, "", "", timeout_ms);
  if (reply.status == 401 && reply.challenged && !user.empty())
    reply = Post(url, body, user, password, timeout_ms);
  return reply;
}

}  // namespace tolvik
