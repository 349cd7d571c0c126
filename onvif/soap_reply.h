// Reading the SOAP answers of an ONVIF camera (libxml2, names matched by
// their local part, so any namespace prefixes do). Each parser takes the
// answer's text as received and returns what the client needs; `error` is
// empty on success, "fault: ..." for a SOAP fault, and says what is wrong
// otherwise. Nothing here trusts the text: sizes and numbers are checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik {

struct SoapStatus {
  std::string error;     // empty: a well-formed answer without a fault
  std::string subcode;   // of a fault, e.g. "ter:NotAuthorized"
  bool fault = false;
  bool ok() const { return error.empty(); }
};

struct OnvifClockAnswer {
  SoapStatus status;
  int64_t unix_time = 0;  // the camera's UTC clock
};
OnvifClockAnswer ParseSystemDateAndTime(std::string_view text);

struct OnvifServices {
  SoapStatus status;
  std::string media, ptz, imaging;  // service addresses; empty when not offered
};
OnvifServices ParseCapabilities(std::string_view text);

struct OnvifProfile {
  std::string token;
  std::string encoding;      // "H264", "H265", "JPEG", ...
  std::string source_token;  // video source, for the imaging service
  int width = 0;
  int height = 0;
  bool ptz = false;  // has a PTZ configuration
};
struct OnvifProfiles {
  SoapStatus status;
  std::vector<OnvifProfile> profiles;
};
OnvifProfiles ParseProfiles(std::string_view text);

struct OnvifStreamUri {
  SoapStatus status;
  std::string uri;
};
OnvifStreamUri ParseStreamUri(std::string_view text);

// The imaging answers the client reads: GetMoveOptions (continuous focus),
// GetOptions (iris range) and GetImagingSettings (iris now).
struct OnvifImaging {
  SoapStatus status;
  bool continuous_focus = false;
  std::optional<double> iris, iris_min, iris_max;
};
OnvifImaging ParseImaging(std::string_view text);

// Any other answer: only whether it is a fault.
SoapStatus ParseAcknowledgement(std::string_view text);

// The service addresses in a WS-Discovery ProbeMatches message.
std::vector<std::string> ParseProbeMatches(std::string_view text);

}  // namespace tolvik
