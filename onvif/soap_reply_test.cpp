/*
 * Checks the WS-Security helpers and the SOAP answer parsers on hand-built envelopes. Envelope
 * wraps a fragment with the e: and tt: prefixes, so the parsers' prefix-blind matching is
 * exercised. The tests cover broken and faulting answers, each parsed struct and the probe address
 * filter.
 */
#include "onvif/soap_reply.h"

#include <gtest/gtest.h>

#include "onvif/onvif_camera.h"
#include "onvif/ws_security.h"

namespace tolvik {
namespace {

std::string Envelope(const std::string& body) {
  return "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><e:Body>" +
         body + "</e:Body></e:Envelope>";
}

TEST(WsSecurityTest, DigestAndStampFollowTheTokenProfile) {
  // SHA-1("abc") = a9993e364706816aba3e25717850c26c9cd0d89d.
  EXPECT_EQ(PasswordDigest("a", "b", "c"), "qZs+LnfWnPs2YfGwvWKTgQeC5O4=");
  EXPECT_EQ(IsoUtcTime(0), "1970-01-01T00:00:00Z");
  // A username containing "<" and a two-byte nonce that holds a zero byte check that the header
  // escapes XML text and writes the nonce Base64-encoded rather than raw.
  const std::string header = UsernameTokenHeader("a<b", "pw", 0, std::string("\0\1", 2));
  EXPECT_NE(header.find("<wsse:Username>a&lt;b</wsse:Username>"), std::string::npos);
  EXPECT_NE(header.find("<wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
                        "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">AAE=<"),
            std::string::npos);
  EXPECT_EQ(header.find("pw"), std::string::npos);  // only the digest travels
}

TEST(SoapReplyTest, FaultsAndBrokenAnswers) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", "empty answer"},
      {"not xml", "HTTP/1.1 200 OK", "not a SOAP answer"},
      {"no envelope", "<Body/>", "not a SOAP answer"},
      {"refused",
       Envelope("<e:Fault><e:Code><e:Value>e:Sender</e:Value><e:Subcode><e:Value>ter:NotAuthorized"
                "</e:Value></e:Subcode></e:Code><e:Reason><e:Text>no</e:Text></e:Reason>"
                "</e:Fault>"),
       "fault: ter:NotAuthorized (no)"},
      {"SOAP 1.1 fault", Envelope("<e:Fault><faultcode>x</faultcode><faultstring>busy"
                                  "</faultstring></e:Fault>"),
       "fault:  (busy)"},
  };
  for (const Case& c : cases) {
    const SoapStatus status = ParseAcknowledgement(c.text);
    // The case name is streamed into the failure message, so a mismatch shows which answer broke.
    EXPECT_EQ(status.error, c.error) << c.what;
  }
  EXPECT_TRUE(ParseAcknowledgement(Envelope("<StopResponse/>")).ok());
  EXPECT_EQ(ParseProfiles(Envelope("<GetProfilesResponse/>")).status.error, "no media profiles");
  EXPECT_EQ(ParseStreamUri(Envelope("<MediaUri><tt:Uri>file:///etc/passwd</tt:Uri></MediaUri>"))
                .status.error,
            "no RTSP stream address");
}

TEST(SoapReplyTest, ReadsClockServicesProfilesAndImaging) {
  const OnvifClockAnswer clock = ParseSystemDateAndTime(Envelope(
      "<SystemDateAndTime><tt:UTCDateTime><tt:Time><tt:Hour>1</tt:Hour><tt:Minute>2</tt:Minute>"
      "<tt:Second>3</tt:Second></tt:Time><tt:Date><tt:Year>1970</tt:Year><tt:Month>1</tt:Month>"
      "<tt:Day>2</tt:Day></tt:Date></tt:UTCDateTime></SystemDateAndTime>"));
  EXPECT_TRUE(clock.status.ok());
  // 1970-01-02 01:02:03 UTC is one day of 86400 seconds plus 1*3600 + 2*60 + 3 = 3723.
  EXPECT_EQ(clock.unix_time, 86400 + 3723);
  // An Hour outside any UTCDateTime, and out of range besides, leaves every field missing, so the
  // clock is rejected.
  EXPECT_FALSE(ParseSystemDateAndTime(Envelope("<tt:Hour>25</tt:Hour>")).status.ok());

  const OnvifServices services = ParseCapabilities(Envelope(
      "<Capabilities><tt:Media><tt:XAddr> http://h/m </tt:XAddr></tt:Media>"
      "<tt:PTZ><tt:XAddr>http://h/p</tt:XAddr></tt:PTZ></Capabilities>"));
  // The spaces around the Media address are trimmed; a missing Imaging element leaves its address
  // empty without an error.
  EXPECT_EQ(services.media, "http://h/m");
  EXPECT_EQ(services.ptz, "http://h/p");
  EXPECT_EQ(services.imaging, "");

  const OnvifProfiles profiles = ParseProfiles(Envelope(
      "<GetProfilesResponse>"
      "<Profiles token=\"a\"><tt:VideoEncoderConfiguration><tt:Encoding>H264</tt:Encoding>"
      "<tt:Resolution><tt:Width>640</tt:Width><tt:Height>360</tt:Height></tt:Resolution>"
      "</tt:VideoEncoderConfiguration></Profiles>"
      "<Profiles token=\"b\"><tt:VideoSourceConfiguration><tt:SourceToken>vs</tt:SourceToken>"
      "</tt:VideoSourceConfiguration><tt:VideoEncoderConfiguration><tt:Resolution><tt:Width>"
      "1920</tt:Width><tt:Height>1080</tt:Height></tt:Resolution></tt:VideoEncoderConfiguration>"
      "<tt:PTZConfiguration/></Profiles>"
      "<Profiles><tt:Name>no token: skipped</tt:Name></Profiles>"
      "<Profiles token=\"c\"><tt:VideoEncoderConfiguration><tt:Resolution><tt:Width>320"
      "</tt:Width><tt:Height>-5</tt:Height></tt:Resolution></tt:VideoEncoderConfiguration>"
      "</Profiles></GetProfilesResponse>"));
  // Of the four Profiles, the one without a token is dropped, so indexes 0..2 are a, b and c.
  ASSERT_EQ(profiles.profiles.size(), 3u);
  EXPECT_EQ(profiles.profiles[1].source_token, "vs");
  EXPECT_TRUE(profiles.profiles[1].ptz);
  EXPECT_EQ(profiles.profiles[2].height, 0);  // out of range reads as unknown
  // The expected choice is the 1920 by 1080 profile as main and profile c, 320 wide with its bad
  // height read as 0, as tile.
  const ProfileChoice choice = ChooseProfiles(profiles.profiles);
  EXPECT_EQ(choice.main, 1);
  EXPECT_EQ(choice.tile, 2);

  const OnvifImaging range = ParseImaging(Envelope(
      "<ImagingOptions><tt:Exposure><tt:Iris><tt:Min>-22</tt:Min><tt:Max>0</tt:Max></tt:Iris>"
      "</tt:Exposure></ImagingOptions>"));
  EXPECT_EQ(range.iris_min, -22);
  EXPECT_EQ(range.iris_max, 0);
  const OnvifImaging move = ParseImaging(
      Envelope("<MoveOptions><tt:Continuous><tt:Speed/></tt:Continuous></MoveOptions>"));
  EXPECT_TRUE(move.continuous_focus);
  EXPECT_FALSE(move.iris);
}

TEST(SoapReplyTest, ProbeMatchesKeepHttpAddressesOnly) {
  const std::vector<std::string> found = ParseProbeMatches(Envelope(
      "<ProbeMatches><ProbeMatch><XAddrs>http://10.0.0.2/onvif/device_service "
      "https://x ftp://y http://[fe80::1]/d</XAddrs></ProbeMatch>"
      "<ProbeMatch><XAddrs></XAddrs></ProbeMatch></ProbeMatches>"));
  EXPECT_EQ(found, (std::vector<std::string>{"http://10.0.0.2/onvif/device_service",
                                             "http://[fe80::1]/d"}));
}

}  // namespace
}  // namespace tolvik
