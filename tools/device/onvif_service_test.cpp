/*
 * Tests that drive OnvifService::Handle directly with SOAP envelopes and check both the HTTP
 * answer and the lines the service writes to a recording sink. Request signs each envelope with a
 * WS-UsernameToken digest over a fixed nonce and a Created stamp. The tests cover the digest
 * itself, sign-in checks against the camera clock shifted by clock_offset, the unauthenticated
 * clock query, stream addresses, PTZ and imaging lines, forced faults and malformed bodies. Each
 * test or case builds its own service and sink, so lines from one cannot leak into another.
 */
#include "tools/device/onvif_service.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvik::device {
namespace {

// Keeps every line in the order written, so tests can compare exact counts and exact text.
class ListSink final : public LineSink {
 public:
  void Line(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

constexpr int64_t kNow = 1797170000;  // 2026-12-13T...Z

// Formats Unix seconds as UTC with a trailing Z, the Created form the requests carry; gmtime_r
// keeps the local time zone out of it.
std::string Iso(int64_t unix_time) {
  const time_t t = static_cast<time_t>(unix_time);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The digest is computed over the same stamp text that goes into Created, so only user, password
// and created decide whether the service accepts the request.
std::string Request(const std::string& body, const std::string& user, const std::string& password,
                    int64_t created) {
  const std::string nonce = "0123456789abcdef";
  const std::string nonce64 = "MDEyMzQ1Njc4OWFiY2RlZg==";
  const std::string stamp = Iso(created);
  return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header>"
         "<Security xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-wssecurity-secext-1.0.xsd\"><UsernameToken><Username>" +
         user +
         "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
         UsernameTokenDigest(nonce, stamp, password) + "</Password><Nonce>" + nonce64 +
         "</Nonce><Created>" + stamp + "</Created></UsernameToken></Security></s:Header><s:Body>" +
         body + "</s:Body></s:Envelope>";
}

TEST(OnvifServiceTest, DigestMatchesTheWsSecurityDefinition) {
  // SHA-1("abc") is a9993e36 4706816a ba3e2571 7850c26c 9cd0d89d.
  EXPECT_EQ(UsernameTokenDigest("a", "b", "c"), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

// With the camera an hour ahead, correct credentials stamped on machine time are refused as stale.
// A wrong user and a wrong password are refused with the same reason.
TEST(OnvifServiceTest, ChecksCredentialsAgainstTheCameraClock) {
  OnvifSettings settings;
  settings.clock_offset = 3600;  // the camera is an hour ahead
  struct Case {
    const char* what;
    std::string user, password;
    int64_t created;
    int status;
    const char* line;
  } cases[] = {
      {"right, on camera time", "admin", "admin", kNow + 3600, 200, "onvif op=GetProfiles"},
      {"right, on machine time", "admin", "admin", kNow, 400,
       "onvif refused op=GetProfiles reason=stale-created"},
      {"wrong password", "admin", "nimda", kNow + 3600, 400,
       "onvif refused op=GetProfiles reason=bad-credentials"},
      {"wrong user", "root", "admin", kNow + 3600, 400,
       "onvif refused op=GetProfiles reason=bad-credentials"},
  };
  for (const Case& c : cases) {
    ListSink sink;
    // A fresh sink per case makes the check for exactly one line count only this request.
    OnvifService service(settings, &sink);
    const HttpAnswer answer =
        service.Handle("/onvif/media_service",
                       Request("<GetProfiles/>", c.user, c.password, c.created), kNow);
    EXPECT_EQ(answer.status, c.status) << c.what;
    ASSERT_EQ(sink.lines.size(), 1u) << c.what;
    EXPECT_EQ(sink.lines[0], c.line) << c.what;
    // At the default refusal_status of 400, a refusal carries a NotAuthorized fault in its body.
    if (c.status != 200) {
      EXPECT_NE(answer.body.find("ter:NotAuthorized"), std::string::npos);
    }
  }
}

// The envelope has no Security header, yet the clock query still gets 200.
TEST(OnvifServiceTest, ClockNeedsNoCredentialsAndShowsTheOffset) {
  OnvifSettings settings;
  settings.clock_offset = -86400;
  ListSink sink;
  OnvifService service(settings, &sink);
  const HttpAnswer answer = service.Handle(
      "/onvif/device_service",
      "<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\"><Body>"
      "<GetSystemDateAndTime/></Body></Envelope>",
      kNow);
  EXPECT_EQ(answer.status, 200);
  // Characters 8 and 9 of the stamp are the day of the month. stoi drops a leading zero, so "05"
  // becomes <tt:Day>5</tt:Day>.
  const std::string day_before = Iso(kNow - 86400);  // YYYY-MM-DD
  EXPECT_NE(answer.body.find("<tt:Day>" + std::to_string(std::stoi(day_before.substr(8, 2))) +
                             "</tt:Day>"),
            std::string::npos);
}

TEST(OnvifServiceTest, PrintsPtzAndImagingCallsAndPointsAtTheStreams) {
  OnvifSettings settings;
  settings.channel = 3;
  ListSink sink;
  OnvifService service(settings, &sink);
  service.set_ports(8080, 8554);
  auto call = [&](const char* path, const std::string& body) {
    return service.Handle(path, Request(body, "admin", "admin", kNow), kNow);
  };
  EXPECT_NE(call("/onvif/media_service", "<GetStreamUri><ProfileToken>sub</ProfileToken>"
                                         "</GetStreamUri>")
                .body.find("rtsp://127.0.0.1:8554/ch3/sub"),
            std::string::npos);
  // A profile token other than the known ones is answered with 400.
  EXPECT_EQ(call("/onvif/media_service", "<GetStreamUri><ProfileToken>x</ProfileToken>"
                                         "</GetStreamUri>")
                .status,
            400);
  call("/onvif/ptz_service",
       "<ContinuousMove><ProfileToken>main</ProfileToken><Velocity><PanTilt x=\"-0.5\" y=\"0\"/>"
       "<Zoom x=\"0\"/></Velocity></ContinuousMove>");
  call("/onvif/ptz_service", "<Stop><ProfileToken>main</ProfileToken></Stop>");
  call("/onvif/imaging_service",
       "<Move><VideoSourceToken>vs1</VideoSourceToken><Focus><Continuous><Speed>0.5</Speed>"
       "</Continuous></Focus></Move>");
  call("/onvif/imaging_service", "<Stop><VideoSourceToken>vs1</VideoSourceToken></Stop>");
  std::vector<std::string> calls;
  // rfind with position 0 tests for the "onvif" prefix, which drops the per-operation log lines
  // and keeps the PTZ and imaging lines in call order.
  for (const std::string& line : sink.lines)
    if (line.rfind("onvif", 0) != 0) calls.push_back(line);
  EXPECT_EQ(calls, (std::vector<std::string>{"ptz move -0.5 0 0", "ptz stop", "imaging focus 0.5",
                                             "imaging stop"}));
}

TEST(OnvifServiceTest, FaultsAndGarbage) {
  OnvifSettings settings;
  settings.faults = true;
  ListSink sink;
  OnvifService service(settings, &sink);
  const HttpAnswer fault = service.Handle(
      "/onvif/media_service", Request("<GetProfiles/>", "admin", "admin", kNow), kNow);
  // With faults set, a correctly signed operation answers 500 with a Receiver fault.
  EXPECT_EQ(fault.status, 500);
  EXPECT_NE(fault.body.find("env:Receiver"), std::string::npos);
  // Empty, truncated, bodiless and non-XML requests each get 400, even with faults set.
  for (const char* garbage : {"", "<a", "<Envelope/>", "not xml at all"})
    EXPECT_EQ(service.Handle("/onvif/media_service", garbage, kNow).status, 400) << garbage;
}

}  // namespace
}  // namespace tolvik::device
