// Camera answers to every reader of the ONVIF client.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "onvif/onvif_camera.h"
#include "onvif/soap_reply.h"

// Each parser receives the same bytes, whatever reply it expects; the results are discarded, so
// only crashes and sanitizer reports count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tolvik::ParseSystemDateAndTime(text);
  tolvik::ParseCapabilities(text);
  const tolvik::OnvifProfiles profiles = tolvik::ParseProfiles(text);
  // The profile choice also runs over profiles parsed from arbitrary text.
  tolvik::ChooseProfiles(profiles.profiles);
  tolvik::ParseStreamUri(text);
  tolvik::ParseImaging(text);
  tolvik::ParseAcknowledgement(text);
  tolvik::ParseProbeMatches(text);
  return 0;
}
