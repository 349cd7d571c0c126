/*
 * Turns ONVIF SOAP answers into plain structs with libxml2. Every public parser starts with
 * OpenBody, which checks the size, parses, finds the Envelope's Body and turns a Fault into
 * status.error. The parser then reads elements with Find, which matches local names at any depth,
 * and converts text with Text, Integer and Real, which reject values that do not fit. Each parser
 * owns its Doc, so node pointers are valid only within that call.
 */
#include "onvif/soap_reply.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace tolvik {

namespace {

// Answers above 1 MiB are refused before parsing, the same bound soap_http.cpp applies while
// receiving.
constexpr size_t kMaxAnswer = 1 << 20;

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Compares only the name without its prefix, so e:Body, s:Body and Body all match; a null node
// matches nothing.
bool Named(const xmlNode* node, const char* local) {
  return node && node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0;
}

// First element below node (depth first, bounded) with the given local name.
const xmlNode* Find(const xmlNode* node, const char* local, int depth = 0) {
  // Nothing more than 64 levels below the start is searched, which bounds recursion on deeply
  // nested answers; the start node itself is never matched, only its descendants.
  if (!node || depth > 64) return nullptr;
  for (const xmlNode* c = node->children; c; c = c->next) {
    if (Named(c, local)) return c;
    if (const xmlNode* deeper = Find(c, local, depth + 1)) return deeper;
  }
  return nullptr;
}

std::vector<const xmlNode*> Children(const xmlNode* node, const char* local) {
  std::vector<const xmlNode*> out;
  for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next)
    if (Named(c, local)) out.push_back(c);
  return out;
}

// xmlNodeGetContent joins all text below the node, so an element with child elements yields their
// texts run together; surrounding spaces, tabs and line breaks are then cut.
std::string Text(const xmlNode* node) {
  if (!node) return "";
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Attribute(const xmlNode* node, const char* name) {
  if (!node) return "";
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Accepts only a whole decimal number within low..high; trailing characters, overflow or an
// out-of-range value give nullopt, e.g. "12px", or "-5" with low 0.
std::optional<long> Integer(const xmlNode* node, long low, long high) {
  const std::string text = Text(node);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno || *end || v < low || v > high) return std::nullopt;
  return v;
}

std::optional<double> Real(const xmlNode* node) {
  const std::string text = Text(node);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Parses the envelope and finds the body; fills status for a broken answer
// or a fault. Returns the body element, or null with status.error set.
const xmlNode* OpenBody(std::string_view text, Doc* doc, SoapStatus* status) {
  if (text.empty() || text.size() > kMaxAnswer) {
    status->error = text.empty() ? "empty answer" : "answer too large";
    return nullptr;
  }
  // libxml2 sets up its globals once, before two threads parse at a time.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  // XML_PARSE_NONET keeps libxml2 from fetching anything over the network, and the other two flags
  // suppress its error and warning reports; a parse failure leaves doc null, which the Envelope
  // check reports.
  doc->reset(xmlReadMemory(text.data(), static_cast<int>(text.size()), "answer.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  const xmlNode* root = *doc ? xmlDocGetRootElement(doc->get()) : nullptr;
  const xmlNode* body = nullptr;
  // With several Body children, the last one is used.
  if (Named(root, "Envelope"))
    for (const xmlNode* b : Children(root, "Body")) body = b;
  if (!body) {
    status->error = "not a SOAP answer";
    return nullptr;
  }
  if (const xmlNode* fault = Find(body, "Fault")) {
    status->fault = true;
    const xmlNode* sub = Find(Find(fault, "Subcode"), "Value");
    status->subcode = Text(sub);
    std::string reason = Text(Find(Find(fault, "Reason"), "Text"));
    if (reason.empty()) reason = Text(Find(fault, "faultstring"));  // SOAP 1.1
    if (reason.size() > 200) reason.resize(200);
    // The message shows the subcode when there is one, else the Code's Value, e.g. "fault:
    // ter:NotAuthorized (no)"; a missing Find result is null and reads as "", so absent parts just
    // stay empty.
    status->error = "fault: " + (status->subcode.empty() ? Text(Find(Find(fault, "Code"), "Value"))
                                                         : status->subcode);
    if (!reason.empty()) status->error += " (" + reason + ")";
    return nullptr;
  }
  return body;
}

}  // namespace

OnvifClockAnswer ParseSystemDateAndTime(std::string_view text) {
  OnvifClockAnswer out;
  Doc doc;
  const xmlNode* body = OpenBody(text, &doc, &out.status);
  if (!body) return out;
  const xmlNode* utc = Find(body, "UTCDateTime");
  const xmlNode* date = Find(utc, "Date");
  const xmlNode* time = Find(utc, "Time");
  // Every field must be present and in range, with seconds up to 60 for a leap second, and all are
  // read only under UTCDateTime.
  const auto year = Integer(Find(date, "Year"), 1970, 9999);
  const auto month = Integer(Find(date, "Month"), 1, 12);
  const auto day = Integer(Find(date, "Day"), 1, 31);
  const auto hour = Integer(Find(time, "Hour"), 0, 23);
  const auto minute = Integer(Find(time, "Minute"), 0, 59);
  const auto second = Integer(Find(time, "Second"), 0, 60);
  if (!year || !month || !day || !hour || !minute || !second) {
    out.status.error = "no UTC date and time";
    return out;
  }
  std::tm tm{};
  tm.tm_year = static_cast<int>(*year - 1900);
  tm.tm_mon = static_cast<int>(*month - 1);
  tm.tm_mday = static_cast<int>(*day);
  tm.tm_hour = static_cast<int>(*hour);
  tm.tm_min = static_cast<int>(*minute);
  tm.tm_sec = static_cast<int>(*second);
  // timegm reads the fields as UTC, e.g. 1970-01-02 01:02:03 gives 86400 + 3723 = 90123.
  out.unix_time = timegm(&tm);
  return out;
}

OnvifServices ParseCapabilities(std::string_view text) {
  OnvifServices out;
  Doc doc;
  const xmlNode* body = OpenBody(text, &doc, &out.status);
  if (!body) return out;
  const xmlNode* caps = Find(body, "Capabilities");
  out.media = Text(Find(Find(caps, "Media"), "XAddr"));
  out.ptz = Text(Find(Find(caps, "PTZ"), "XAddr"));
  out.imaging = Text(Find(Find(caps, "Imaging"), "XAddr"));
  // Only a missing Media address is an error; PTZ and imaging may stay empty.
  if (out.media.empty()) out.status.error = "no media service";
  return out;
}

OnvifProfiles ParseProfiles(std::string_view text) {
  OnvifProfiles out;
  Doc doc;
  const xmlNode* body = OpenBody(text, &doc, &out.status);
  if (!body) return out;
  const xmlNode* answer = Find(body, "GetProfilesResponse");
  // Only Profiles directly under GetProfilesResponse count; at most 64 are read, and one whose
  // token is empty or longer than 64 characters is dropped.
  for (const xmlNode* p : Children(answer, "Profiles")) {
    if (out.profiles.size() >= 64) break;
    OnvifProfile profile;
    profile.token = Attribute(p, "token");
    const xmlNode* encoder = Find(p, "VideoEncoderConfiguration");
    profile.encoding = Text(Find(encoder, "Encoding"));
    const xmlNode* resolution = Find(encoder, "Resolution");
    profile.width = static_cast<int>(Integer(Find(resolution, "Width"), 0, 16384).value_or(0));
    profile.height = static_cast<int>(Integer(Find(resolution, "Height"), 0, 16384).value_or(0));
    profile.source_token = Text(Find(Find(p, "VideoSourceConfiguration"), "SourceToken"));
    profile.ptz = Find(p, "PTZConfiguration") != nullptr;
    if (!profile.token.empty() && profile.token.size() <= 64) out.profiles.push_back(profile);
  }
  if (out.profiles.empty()) out.status.error = "no media profiles";
  return out;
}

OnvifStreamUri ParseStreamUri(std::string_view text) {
  OnvifStreamUri out;
  Doc doc;
  const xmlNode* body = OpenBody(text, &doc, &out.status);
  if (!body) return out;
  out.uri = Text(Find(Find(body, "MediaUri"), "Uri"));
  if (out.uri.rfind("rtsp://", 0) != 0 || out.uri.size() > 1024) {
    out.status.error = "no RTSP stream address";
    out.uri.clear();
  }
  return out;
}

OnvifImaging ParseImaging(std::string_view text) {
  OnvifImaging out;
  Doc doc;
  const xmlNode* body = OpenBody(text, &doc, &out.status);
  if (!body) return out;
  out.continuous_focus = Find(Find(body, "MoveOptions"), "Continuous") != nullptr;
  const xmlNode* iris = Find(Find(body, "Exposure"), "Iris");
  // An Iris with a Min child is read as a range, otherwise as a single current value; a Min or Max
  // that is not a finite number stays nullopt, and a missing Iris is no error.
  if (iris && Find(iris, "Min")) {
    out.iris_min = Real(Find(iris, "Min"));
    out.iris_max = Real(Find(iris, "Max"));
  } else if (iris) {
    out.iris = Real(iris);
  }
  return out;
}

SoapStatus ParseAcknowledgement(std::string_view text) {
  SoapStatus status;
  Doc doc;
  OpenBody(text, &doc, &status);
  return status;
}

std::vector<std::string> ParseProbeMatches(std::string_view text) {
  std::vector<std::string> out;
  SoapStatus status;
  Doc doc;
  const xmlNode* body = OpenBody(text, &doc, &status);
  for (const xmlNode* m : Children(Find(body, "ProbeMatches"), "ProbeMatch")) {
    // XAddrs is a space-separated list; each address is kept.
    const std::string list = Text(Find(m, "XAddrs"));
    size_t at = 0;
    while (at < list.size() && out.size() < 64) {
      const size_t end = std::min(list.find(' ', at), list.size());
      if (end > at && list.compare(at, 7, "http://") == 0 && end - at <= 512)
        out.push_back(list.substr(at, end - at));
      at = end + 1;
    }
  }
  return out;
}

}  // namespace tolvik
