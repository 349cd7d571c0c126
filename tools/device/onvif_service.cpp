/*
 * Answers ONVIF SOAP requests for one simulated camera. Handle parses the body with libxml2, takes
 * the first element inside Body as the operation, and answers GetSystemDateAndTime to anyone.
 * Every other operation must carry a WS-Security UsernameToken whose PasswordDigest matches the
 * configured user and password and whose Created time lies within 60 seconds of the camera clock
 * (wall clock plus clock_offset). Authorized requests are logged and then either turned into a
 * fault when faults is set or dispatched by operation name, some also by the service path. Replies
 * are assembled as strings inside one envelope; the iris value is the only state requests change,
 * and it is guarded by the mutex.
 */
#include "tools/device/onvif_service.h"

#include <glib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace tolvik::device {

namespace {

// Declares every prefix the replies use, so reply bodies can be pasted in without namespace
// declarations of their own.
constexpr const char* kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
    " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
    " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
    " xmlns:ter=\"http://www.onvif.org/ver10/error\"><env:Body>";
constexpr const char* kEnvelopeEnd = "</env:Body></env:Envelope>\n";

std::string Envelope(const std::string& body) { return kEnvelopeStart + body + kEnvelopeEnd; }

// Builds a SOAP 1.2 fault with a code, one subcode and an English reason; status is the HTTP
// status sent with it.
HttpAnswer Fault(int status, const std::string& code, const std::string& subcode,
                 const std::string& reason) {
  return {status, Envelope("<env:Fault><env:Code><env:Value>" + code +
                           "</env:Value><env:Subcode><env:Value>" + subcode +
                           "</env:Value></env:Subcode></env:Code><env:Reason><env:Text "
                           "xml:lang=\"en\">" +
                           reason + "</env:Text></env:Reason></env:Fault>")};
}

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Matches the local name only; the namespace is not checked, so any prefix is accepted.
bool Named(const xmlNode* node, const char* local) {
  return node && node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0;
}

// First element below node (depth first) with the given local name.
const xmlNode* Find(const xmlNode* node, const char* local) {
  // Each child is tested and then searched below before its next sibling, giving the first match
  // in document order; a null node finds nothing, so calls can be chained.
  for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next) {
    if (Named(c, local)) return c;
    if (const xmlNode* deeper = Find(c, local)) return deeper;
  }
  return nullptr;
}

// Skips whitespace text and any other non-element children.
const xmlNode* FirstElement(const xmlNode* node) {
  for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

std::string Text(const xmlNode* node) {
  if (!node) return "";
  // The content joins all text below the node, so an element with child elements yields their text
  // run together.
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

std::string Attribute(const xmlNode* node, const char* name) {
  if (!node) return "";
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// %g gives short forms, such as 0.5 for 0.5 and 1 for 1.0.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Text that does not start with a number reads as 0, and infinities and NaN become 0 too, so
// logged and stored values stay finite.
double ParseNumber(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return std::isfinite(v) ? v : 0;
}

std::string DateTimeXml(int64_t unix_time) {
  const time_t t = static_cast<time_t>(unix_time);
  std::tm tm{};
  // gmtime_r breaks the time down in UTC; tm counts years from 1900 and months from 0, hence the
  // corrections below.
  gmtime_r(&t, &tm);
  char text[512];
  std::snprintf(text, sizeof text,
                "<tt:UTCDateTime><tt:Time><tt:Hour>%d</tt:Hour><tt:Minute>%d</tt:Minute>"
                "<tt:Second>%d</tt:Second></tt:Time><tt:Date><tt:Year>%d</tt:Year>"
                "<tt:Month>%d</tt:Month><tt:Day>%d</tt:Day></tt:Date></tt:UTCDateTime>",
                tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

}  // namespace

// The WS-Security PasswordDigest: Base64 of SHA-1 over the raw nonce bytes, the Created text and
// the password, in that order.
std::string UsernameTokenDigest(const std::string& nonce, const std::string& created,
                                const std::string& password) {
  GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sha, reinterpret_cast<const guchar*>(nonce.data()), nonce.size());
  g_checksum_update(sha, reinterpret_cast<const guchar*>(created.data()), created.size());
  g_checksum_update(sha, reinterpret_cast<const guchar*>(password.data()), password.size());
  guint8 digest[20];
  gsize length = sizeof digest;
  g_checksum_get_digest(sha, digest, &length);
  g_checksum_free(sha);
  gchar* text = g_base64_encode(digest, length);
  std::string out = text;
  g_free(text);
  return out;
}

OnvifService::OnvifService(OnvifSettings settings, LineSink* sink)
    : settings_(std::move(settings)), sink_(sink) {}

// Addresses built after this call carry these ports.
void OnvifService::set_ports(int http_port, int rtsp_port) {
  settings_.http_port = http_port;
  settings_.rtsp_port = rtsp_port;
}

std::string OnvifService::ServiceAddress(const std::string& service) const {
  return "http://" + settings_.host + ":" + std::to_string(settings_.http_port) + "/onvif/" +
         service;
}

// Example: channel 2 gives /ch2, or /ch2/sub for the sub stream.
std::string OnvifService::StreamPath(bool sub) const {
  return "/ch" + std::to_string(settings_.channel) + (sub ? "/sub" : "");
}

std::string OnvifService::StreamAddress(bool sub) const {
  return "rtsp://" + settings_.host + ":" + std::to_string(settings_.rtsp_port) + StreamPath(sub);
}

void OnvifService::set_sync_handler(std::function<void(const std::string& path)> handler) {
  sync_handler_ = std::move(handler);
}

HttpAnswer OnvifService::Handle(const std::string& path, const std::string& body,
                                int64_t now_unix) {
  // NONET keeps libxml2 from fetching anything over the network; errors and warnings are not
  // printed, and a bad document just yields null.
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(body.data(), static_cast<int>(body.size()), "request.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  // The root must be Envelope; Body may sit anywhere below it, and its first element child names
  // the operation.
  const xmlNode* request = Named(root, "Envelope") ? FirstElement(Find(root, "Body")) : nullptr;
  if (!request) {
    sink_->Line("onvif refused reason=not-soap");
    return Fault(400, "env:Sender", "ter:WellFormed", "The request is not a SOAP envelope");
  }
  // libxml2 keeps the prefix apart from the name, so op is the bare local name, such as
  // GetProfiles.
  const std::string op = reinterpret_cast<const char*>(request->name);
  // The camera clock is the wall clock shifted by clock_offset; the time reply and the Created
  // check both use it.
  const int64_t camera_now = now_unix + settings_.clock_offset;

  if (op == "GetSystemDateAndTime") {
    sink_->Line("onvif op=" + op);
    return {200, Envelope("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
                          "<tt:DateTimeType>NTP</tt:DateTimeType>"
                          "<tt:DaylightSavings>false</tt:DaylightSavings>" +
                          DateTimeXml(camera_now) +
                          "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>")};
  }

  // Everything else needs a valid password digest, made within a minute of
  // the camera's clock.
  const xmlNode* token = Find(root, "UsernameToken");
  // Find on a missing token returns null, so these read as empty, and the checks below report
  // no-token first.
  const std::string user = Text(Find(token, "Username"));
  const xmlNode* password = Find(token, "Password");
  const std::string created = Text(Find(token, "Created"));
  gsize nonce_length = 0;
  // The nonce arrives Base64-encoded; the digest uses its decoded bytes.
  guchar* nonce_bytes = g_base64_decode(Text(Find(token, "Nonce")).c_str(), &nonce_length);
  const std::string nonce(reinterpret_cast<const char*>(nonce_bytes), nonce_length);
  g_free(nonce_bytes);
  std::string reason;
  if (!token) {
    reason = "no-token";
  } else if (Attribute(password, "Type").find("PasswordDigest") == std::string::npos) {
    reason = "not-digest";
  } else if (user != settings_.user ||
             Text(password) != UsernameTokenDigest(nonce, created, settings_.password)) {
    reason = "bad-credentials";
  } else {
    // Example: with camera_now 1000, a Created of 1061 is stale and 1060 is accepted; a Created
    // that does not parse is stale as well.
    GDateTime* when = g_date_time_new_from_iso8601(created.c_str(), nullptr);
    const int64_t stamp = when ? g_date_time_to_unix(when) : 0;
    if (when) g_date_time_unref(when);
    if (!when || std::llabs(stamp - camera_now) > 60) reason = "stale-created";
  }
  if (!reason.empty()) {
    sink_->Line("onvif refused op=" + op + " reason=" + reason);
    // The HTTP status of a refusal comes from the settings.
    return Fault(settings_.refusal_status, "env:Sender", "ter:NotAuthorized",
                 "Sender not authorized");
  }
  // Fault mode answers every authorized operation with a 500 receiver fault, after the credentials
  // have passed.
  if (settings_.faults) {
    sink_->Line("onvif fault op=" + op);
    return Fault(500, "env:Receiver", "ter:Action", "The camera cannot do that now");
  }
  sink_->Line("onvif op=" + op);

  if (op == "GetCapabilities") {
    std::string caps =
        "<tt:Device><tt:XAddr>" + ServiceAddress("device_service") + "</tt:XAddr></tt:Device>";
    // The Imaging entry appears only when imaging is enabled, matching the imaging branch below.
    if (settings_.imaging)
      caps +=
          "<tt:Imaging><tt:XAddr>" + ServiceAddress("imaging_service") + "</tt:XAddr></tt:Imaging>";
    caps += "<tt:Media><tt:XAddr>" + ServiceAddress("media_service") + "</tt:XAddr></tt:Media>";
    caps += "<tt:PTZ><tt:XAddr>" + ServiceAddress("ptz_service") + "</tt:XAddr></tt:PTZ>";
    return {200, Envelope("<tds:GetCapabilitiesResponse><tds:Capabilities>" + caps +
                          "</tds:Capabilities></tds:GetCapabilitiesResponse>")};
  }
  if (op == "GetProfiles") {
    // The half-size profile comes first: clients must choose by size, not order.
    auto profile = [&](const std::string& name, int w, int h) {
      return "<trt:Profiles token=\"" + name + "\" fixed=\"true\"><tt:Name>" + name +
             "</tt:Name><tt:VideoSourceConfiguration token=\"vsc\"><tt:Name>vsc</tt:Name>"
             "<tt:UseCount>2</tt:UseCount><tt:SourceToken>vs1</tt:SourceToken>"
             "<tt:Bounds x=\"0\" y=\"0\" width=\"" +
             std::to_string(settings_.width) + "\" height=\"" + std::to_string(settings_.height) +
             "\"/></tt:VideoSourceConfiguration><tt:VideoEncoderConfiguration token=\"enc-" + name +
             "\"><tt:Name>enc-" + name +
             "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding>"
             "<tt:Resolution><tt:Width>" +
             std::to_string(w) + "</tt:Width><tt:Height>" + std::to_string(h) +
             "</tt:Height></tt:Resolution></tt:VideoEncoderConfiguration>"
             "<tt:PTZConfiguration token=\"ptz\"><tt:Name>ptz</tt:Name><tt:UseCount>2"
             "</tt:UseCount><tt:NodeToken>ptz-node</tt:NodeToken></tt:PTZConfiguration>"
             "</trt:Profiles>";
    };
    // Without a configured sub size the sub profile is half the main size, made even: a width of
    // 352 gives 176, 350 gives 176 and 354 gives 178.
    const bool sized = settings_.sub_width > 0 && settings_.sub_height > 0;
    const int sub_w = sized ? settings_.sub_width : (settings_.width / 2 + 1) & ~1;
    const int sub_h = sized ? settings_.sub_height : (settings_.height / 2 + 1) & ~1;
    return {200, Envelope("<trt:GetProfilesResponse>" + profile("sub", sub_w, sub_h) +
                          profile("main", settings_.width, settings_.height) +
                          "</trt:GetProfilesResponse>")};
  }
  if (op == "GetStreamUri") {
    // Only the two tokens that GetProfiles hands out are valid.
    const std::string profile = Text(Find(request, "ProfileToken"));
    if (profile != "main" && profile != "sub")
      return Fault(400, "env:Sender", "ter:InvalidArgVal", "No such profile");
    return {200, Envelope("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" +
                          StreamAddress(profile == "sub") +
                          "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
                          "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot>"
                          "<tt:Timeout>PT0S</tt:Timeout></trt:MediaUri>"
                          "</trt:GetStreamUriResponse>")};
  }
  // Handled only when sync points are enabled and the path contains media; otherwise the request
  // falls through to ActionNotSupported.
  if (op == "SetSynchronizationPoint" && settings_.sync_points &&
      path.find("media") != std::string::npos) {
    const std::string profile = Text(Find(request, "ProfileToken"));
    if (profile != "main" && profile != "sub")
      return Fault(400, "env:Sender", "ter:InvalidArgVal", "No such profile");
    // The handler, when set, receives the stream path, for example /ch1/sub.
    if (sync_handler_) sync_handler_(StreamPath(profile == "sub"));
    return {200, Envelope("<trt:SetSynchronizationPointResponse/>")};
  }
  if (op == "ContinuousMove") {
    const xmlNode* pan_tilt = Find(request, "PanTilt");
    const xmlNode* zoom = Find(request, "Zoom");
    // Missing PanTilt or Zoom elements or attributes read as 0, so an empty move logs ptz move 0 0
    // 0.
    sink_->Line("ptz move " + Number(ParseNumber(Attribute(pan_tilt, "x"))) + " " +
                Number(ParseNumber(Attribute(pan_tilt, "y"))) + " " +
                Number(ParseNumber(Attribute(zoom, "x"))));
    return {200, Envelope("<tptz:ContinuousMoveResponse/>")};
  }
  // A Stop sent to an imaging path goes on to the imaging branch instead.
  if (op == "Stop" && path.find("ptz") != std::string::npos) {
    sink_->Line("ptz stop");
    return {200, Envelope("<tptz:StopResponse/>")};
  }
  // Imaging operations exist only when enabled, and only on paths containing imaging.
  if (settings_.imaging && path.find("imaging") != std::string::npos) {
    if (op == "GetMoveOptions") {
      return {200, Envelope("<timg:GetMoveOptionsResponse><timg:MoveOptions><tt:Continuous>"
                            "<tt:Speed><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:Speed>"
                            "</tt:Continuous></timg:MoveOptions></timg:GetMoveOptionsResponse>")};
    }
    if (op == "GetOptions") {
      return {200, Envelope("<timg:GetOptionsResponse><timg:ImagingOptions><tt:Exposure>"
                            "<tt:Iris><tt:Min>-22</tt:Min><tt:Max>0</tt:Max></tt:Iris>"
                            "</tt:Exposure></timg:ImagingOptions></timg:GetOptionsResponse>")};
    }
    if (op == "GetImagingSettings") {
      // Requests can arrive on separate connection threads, so iris_ is read and written under the
      // mutex.
      std::lock_guard<std::mutex> hold(mutex_);
      return {200, Envelope("<timg:GetImagingSettingsResponse><timg:ImagingSettings>"
                            "<tt:Exposure><tt:Mode>MANUAL</tt:Mode><tt:Iris>" +
                            Number(iris_) +
                            "</tt:Iris></tt:Exposure></timg:ImagingSettings>"
                            "</timg:GetImagingSettingsResponse>")};
    }
    if (op == "SetImagingSettings") {
      const xmlNode* iris = Find(request, "Iris");
      // Settings without an Iris element are accepted and change nothing.
      if (iris) {
        std::lock_guard<std::mutex> hold(mutex_);
        iris_ = ParseNumber(Text(iris));
        sink_->Line("imaging iris " + Number(iris_));
      }
      return {200, Envelope("<timg:SetImagingSettingsResponse/>")};
    }
    if (op == "Move") {
      // Speed is looked up inside Continuous; if either is missing, the logged speed is 0.
      sink_->Line("imaging focus " +
                  Number(ParseNumber(Text(Find(Find(request, "Continuous"), "Speed")))));
      return {200, Envelope("<timg:MoveResponse/>")};
    }
    if (op == "Stop") {
      sink_->Line("imaging stop");
      return {200, Envelope("<timg:StopResponse/>")};
    }
  }
  // Unknown names end here, and so do known ones sent to the wrong service path.
  return Fault(400, "env:Sender", "ter:ActionNotSupported", "Unknown operation " + op);
}

}  // namespace tolvik::device
