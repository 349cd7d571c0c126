/*
 * Builds SOAP requests for an ONVIF camera's device, media, PTZ and imaging services and posts
 * them through PostSoap. Call wraps each body in an envelope, signs it with a UsernameToken
 * stamped on the camera's clock when asked, and maps transport errors, HTTP 401 and unexpected
 * statuses to an OnvifResult. Judge maps a parsed SoapStatus to the same result kinds. Connect
 * runs discovery in a fixed order: clock first, because its offset signs every later call, then
 * capabilities, profiles, stream addresses and optional imaging options. It stores the learnt
 * facts only when it succeeds. The control methods read facts_, and return success without any
 * request when the service or profile they need is unknown.
 */
#include "onvif/onvif_camera.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

#include "onvif/soap_http.h"
#include "onvif/ws_security.h"

namespace tolvik {

namespace {

constexpr const char* kDeviceNs = "http://www.onvif.org/ver10/device/wsdl";
constexpr const char* kMediaNs = "http://www.onvif.org/ver10/media/wsdl";
constexpr const char* kPtzNs = "http://www.onvif.org/ver20/ptz/wsdl";
constexpr const char* kImagingNs = "http://www.onvif.org/ver20/imaging/wsdl";
constexpr const char* kSchemaNs = "http://www.onvif.org/ver10/schema";

// The element is written with `ns` as its default namespace, and `inner` goes in as it is, so
// callers pass tokens through XmlEscape first.
std::string Element(const char* name, const char* ns, const std::string& inner) {
  return std::string("<") + name + " xmlns=\"" + ns + "\">" + inner + "</" + name + ">";
}

// The value is clamped to ±1e6 and printed with three significant digits, so it always fits in 32
// bytes: 0.12345 becomes "0.123" and 1234.5 becomes "1.23e+03".
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", std::clamp(v, -1e6, 1e6));
  return text;
}

// Sixteen bytes, each the low byte of a random_device draw. Zero bytes can occur, which is why the
// string is sized explicitly and not built from C text.
std::string RandomNonce() {
  std::random_device device;
  std::string nonce(16, '\0');
  for (char& c : nonce) c = static_cast<char>(device() & 0xFF);
  return nonce;
}

}  // namespace

// One pass over the list. The area is computed as int64 so that width times height cannot
// overflow. The strict > and < keep the earliest profile on ties, so sizes 1920x1080, 640x360,
// 640x360 give main 0 and tile 1. An empty list leaves both at -1.
ProfileChoice ChooseProfiles(const std::vector<OnvifProfile>& profiles) {
  ProfileChoice choice;
  auto area = [&](int i) { return static_cast<int64_t>(profiles[i].width) * profiles[i].height; };
  for (int i = 0; i < static_cast<int>(profiles.size()); ++i) {
    if (choice.main < 0 || area(i) > area(choice.main)) choice.main = i;
    if (choice.tile < 0 || area(i) < area(choice.tile)) choice.tile = i;
  }
  return choice;
}

OnvifCamera::OnvifCamera(OnvifLogin login, int timeout_ms)
    : login_(std::move(login)), timeout_ms_(timeout_ms) {
  const bool v6 = login_.host.find(':') != std::string::npos;
  device_ = "http://" + (v6 ? "[" + login_.host + "]" : login_.host) + ":" +
            std::to_string(login_.port) + "/onvif/device_service";
}

// This constructor delegates, then installs the stored facts, so streams and controls work without
// Connect.
OnvifCamera::OnvifCamera(OnvifLogin login, OnvifCameraFacts facts, int timeout_ms)
    : OnvifCamera(std::move(login), timeout_ms) {
  facts_ = std::move(facts);
}

// A fault whose subcode mentions NotAuthorized means refused credentials. Any other fault is
// kFault, and a failure without a fault is a malformed answer.
OnvifResult OnvifCamera::Judge(const SoapStatus& status) {
  if (status.ok()) return {};
  if (status.fault) {
    const bool refused = status.subcode.find("NotAuthorized") != std::string::npos;
    return {refused ? OnvifErrorKind::kRefused : OnvifErrorKind::kFault, status.error};
  }
  return {OnvifErrorKind::kBadAnswer, status.error};
}

OnvifResult OnvifCamera::Call(const std::string& url, const std::string& body, bool signed_call,
                              std::string* answer) {
  std::string header;
  // Unsigned calls, or an empty user, send no SOAP header. The timestamp is local time shifted by
  // the clock offset that Connect learnt. The credentials still go to PostSoap for HTTP-level
  // authentication.
  if (signed_call && !login_.user.empty()) {
    header = "<s:Header>" +
             UsernameTokenHeader(login_.user, login_.password,
                                 static_cast<int64_t>(std::time(nullptr)) + facts_.clock_offset,
                                 RandomNonce()) +
             "</s:Header>";
  }
  const std::string envelope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">" +
      header + "<s:Body>" + body + "</s:Body></s:Envelope>";
  HttpReply reply = PostSoap(url, envelope, login_.user, login_.password, timeout_ms_);
  if (!reply.error.empty()) return {OnvifErrorKind::kUnreachable, url + ": " + reply.error};
  // Checked before the body is taken, so `answer` keeps its old contents on a 401.
  if (reply.status == 401) return {OnvifErrorKind::kRefused, url + ": HTTP 401"};
  *answer = std::move(reply.body);
  // Faults come with 400 or 500; their text says more than the status.
  if (reply.status != 200 && answer->find("Fault") == std::string::npos)
    return {OnvifErrorKind::kBadAnswer, url + ": HTTP " + std::to_string(reply.status)};
  // A non-200 reply that contains a Fault still counts as success here, so the caller's parser and
  // Judge can report the fault's own text.
  return {};
}

OnvifResult OnvifCamera::Connect() {
  // Learnt into a fresh set of facts: a failure half-way keeps none of them.
  OnvifCameraFacts facts;
  // Clearing facts_ first means a failed Connect leaves no stale services or profiles; only the
  // clock offset is copied in before the end.
  facts_ = OnvifCameraFacts{};
  std::string answer;
  // This request is unsigned because the clock offset is not known yet.
  OnvifResult r = Call(device_, Element("GetSystemDateAndTime", kDeviceNs, ""), false, &answer);
  if (!r.ok()) return r;
  const OnvifClockAnswer clock = ParseSystemDateAndTime(answer);
  // A camera that does not tell its time is taken to share ours.
  facts.clock_offset =
      clock.status.ok() ? clock.unix_time - static_cast<int64_t>(std::time(nullptr)) : 0;
  // Call signs with facts_.clock_offset, so the offset must be in place before the signed requests
  // below.
  facts_.clock_offset = facts.clock_offset;  // signs the calls below

  r = Call(device_, Element("GetCapabilities", kDeviceNs, "<Category>All</Category>"), true,
           &answer);
  if (!r.ok()) return r;
  const OnvifServices services = ParseCapabilities(answer);
  if (r = Judge(services.status); !r.ok()) return r;
  facts.media = services.media;
  facts.ptz = services.ptz;
  facts.imaging = services.imaging;

  r = Call(facts.media, Element("GetProfiles", kMediaNs, ""), true, &answer);
  if (!r.ok()) return r;
  const OnvifProfiles profiles = ParseProfiles(answer);
  if (r = Judge(profiles.status); !r.ok()) return r;
  const ProfileChoice choice = ChooseProfiles(profiles.profiles);
  // main is negative only when the profile list is empty; tile is then -1 as well.
  if (choice.main < 0) return {OnvifErrorKind::kBadAnswer, "the camera lists no profile"};
  const OnvifProfile& main = profiles.profiles[choice.main];
  const OnvifProfile& tile = profiles.profiles[choice.tile];
  // PTZ control needs the main profile to carry PTZ; otherwise the empty token makes has_ptz
  // false.
  facts.ptz_profile = main.ptz ? main.token : "";
  facts.video_source = main.source_token;
  facts.main_profile = main.token;
  facts.main_width = main.width;
  facts.main_height = main.height;

  // Requests an RTP-unicast stream over RTSP for profile p. `uri` is written only when both the
  // call and the parse succeed.
  auto stream_of = [&](const OnvifProfile& p, std::string* uri) {
    const std::string setup =
        "<StreamSetup><Stream xmlns=\"" + std::string(kSchemaNs) +
        "\">RTP-Unicast</Stream><Transport xmlns=\"" + kSchemaNs +
        "\"><Protocol>RTSP</Protocol></Transport></StreamSetup><ProfileToken>" +
        XmlEscape(p.token) + "</ProfileToken>";
    std::string text;
    OnvifResult result = Call(facts.media, Element("GetStreamUri", kMediaNs, setup), true, &text);
    if (!result.ok()) return result;
    const OnvifStreamUri stream = ParseStreamUri(text);
    if (result = Judge(stream.status); !result.ok()) return result;
    *uri = stream.uri;
    return OnvifResult{};
  };
  // Failing to get the main stream fails Connect, but a failed tile stream only falls back to the
  // main one.
  if (r = stream_of(main, &facts.main_stream); !r.ok()) return r;
  // The fallback applies when there is one profile, when every profile ties in size, or when the
  // tile profile's GetStreamUri fails.
  if (choice.tile != choice.main && stream_of(tile, &facts.tile_stream).ok()) {
    facts.tile_profile = tile.token;
    facts.tile_width = tile.width;
    facts.tile_height = tile.height;
  } else {
    // The live view's stream does for tiles too.
    facts.tile_stream = facts.main_stream;
    facts.tile_profile = main.token;
    facts.tile_width = main.width;
    facts.tile_height = main.height;
  }

  // Focus and iris only where the imaging service offers them; a failure
  // here leaves those buttons without effect, not the camera unusable.
  if (!facts.imaging.empty() && !facts.video_source.empty()) {
    const std::string source =
        "<VideoSourceToken>" + XmlEscape(facts.video_source) + "</VideoSourceToken>";
    // Errors in these two imaging calls are ignored. `answer` is reused for both. The iris range
    // is kept only when both bounds were parsed, which makes has_iris true only if min < max.
    if (Call(facts.imaging, Element("GetMoveOptions", kImagingNs, source), true, &answer).ok())
      facts.focus = ParseImaging(answer).continuous_focus;
    if (Call(facts.imaging, Element("GetOptions", kImagingNs, source), true, &answer).ok()) {
      const OnvifImaging options = ParseImaging(answer);
      if (options.iris_min && options.iris_max) {
        facts.iris_min = *options.iris_min;
        facts.iris_max = *options.iris_max;
      }
    }
  }
  // The facts are committed only after every required step has succeeded.
  facts_ = std::move(facts);
  return {};
}

OnvifResult OnvifCamera::SetSynchronizationPoint(bool tile) {
  const std::string& profile = tile ? facts_.tile_profile : facts_.main_profile;
  // An unknown media service or profile token is reported without sending any request.
  if (facts_.media.empty() || profile.empty())
    return {OnvifErrorKind::kBadAnswer, "no media profile known"};
  std::string answer;
  OnvifResult r = Call(facts_.media,
                       Element("SetSynchronizationPoint", kMediaNs,
                               "<ProfileToken>" + XmlEscape(profile) + "</ProfileToken>"),
                       true, &answer);
  return r.ok() ? Judge(ParseAcknowledgement(answer)) : r;
}

OnvifResult OnvifCamera::Move(double pan, double tilt, double zoom) {
  // Without PTZ, Move and Stop return success without a request, so the controls are harmless on
  // fixed cameras.
  if (!has_ptz()) return {};
  // The velocities are not checked against -1..1 here; Number only clamps them to ±1e6 and rounds
  // them to three digits.
  const std::string body = "<ProfileToken>" + XmlEscape(facts_.ptz_profile) +
                           "</ProfileToken><Velocity><PanTilt xmlns=\"" + kSchemaNs + "\" x=\"" +
                           Number(pan) + "\" y=\"" + Number(tilt) + "\"/><Zoom xmlns=\"" +
                           kSchemaNs + "\" x=\"" + Number(zoom) + "\"/></Velocity>";
  std::string answer;
  OnvifResult r = Call(facts_.ptz, Element("ContinuousMove", kPtzNs, body), true, &answer);
  return r.ok() ? Judge(ParseAcknowledgement(answer)) : r;
}

OnvifResult OnvifCamera::Stop() {
  if (!has_ptz()) return {};
  const std::string body = "<ProfileToken>" + XmlEscape(facts_.ptz_profile) +
                           "</ProfileToken><PanTilt>true</PanTilt><Zoom>true</Zoom>";
  std::string answer;
  OnvifResult r = Call(facts_.ptz, Element("Stop", kPtzNs, body), true, &answer);
  return r.ok() ? Judge(ParseAcknowledgement(answer)) : r;
}

OnvifResult OnvifCamera::Focus(double speed) {
  if (!facts_.focus) return {};
  const std::string source =
      "<VideoSourceToken>" + XmlEscape(facts_.video_source) + "</VideoSourceToken>";
  // A speed of exactly 0 sends the imaging Stop; any other speed sends a continuous focus Move.
  // The body is already a complete element, so Call gets it unwrapped.
  const std::string body =
      speed == 0 ? Element("Stop", kImagingNs, source)
                 : Element("Move", kImagingNs,
                           source + "<Focus><Continuous xmlns=\"" + kSchemaNs + "\"><Speed>" +
                               Number(speed) + "</Speed></Continuous></Focus>");
  std::string answer;
  OnvifResult r = Call(facts_.imaging, body, true, &answer);
  return r.ok() ? Judge(ParseAcknowledgement(answer)) : r;
}

OnvifResult OnvifCamera::StepIris(int direction) {
  if (!has_iris()) return {};
  const std::string source =
      "<VideoSourceToken>" + XmlEscape(facts_.video_source) + "</VideoSourceToken>";
  std::string answer;
  OnvifResult r =
      Call(facts_.imaging, Element("GetImagingSettings", kImagingNs, source), true, &answer);
  if (!r.ok()) return r;
  const OnvifImaging now = ParseImaging(answer);
  if (r = Judge(now.status); !r.ok()) return r;
  // Any direction that is not positive closes the iris. With a range of 0..10, a current value of
  // 9.5 and direction +1, the step is 1, giving 10.5, which is clamped to 10. If the camera
  // reports no current iris, the step starts from iris_min.
  const double step = (facts_.iris_max - facts_.iris_min) / 10 * (direction > 0 ? 1 : -1);
  const double iris =
      std::clamp(now.iris.value_or(facts_.iris_min) + step, facts_.iris_min, facts_.iris_max);
  // The exposure mode is forced to MANUAL together with the new iris value.
  const std::string body = source + "<ImagingSettings><Exposure xmlns=\"" + std::string(kSchemaNs) +
                           "\"><Mode>MANUAL</Mode><Iris>" + Number(iris) +
                           "</Iris></Exposure></ImagingSettings>";
  r = Call(facts_.imaging, Element("SetImagingSettings", kImagingNs, body), true, &answer);
  return r.ok() ? Judge(ParseAcknowledgement(answer)) : r;
}

}  // namespace tolvik
