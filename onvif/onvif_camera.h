// An ONVIF camera seen from the client: finds the media, PTZ and imaging
// services, the profiles and their stream addresses, and drives PTZ, focus
// and iris. Every call is one or more blocking HTTP requests (bounded by the
// time-out): call it from a worker thread, never the window's. One thread at
// a time per object. Requests carry a WS-UsernameToken password digest stamped
// on the camera's clock (its offset is learnt from GetSystemDateAndTime) and
// answer HTTP digest challenges.
#pragma once

#include <cstdint>
#include <string>

#include "onvif/soap_reply.h"

namespace tolvik {

struct OnvifLogin {
  std::string host;
  int port = 80;
  std::string user;
  std::string password;
};

enum class OnvifErrorKind { kNone, kUnreachable, kRefused, kFault, kBadAnswer };

// What Connect learns about a camera: kept (OnvifCameras) so that later
// streams and controls of the same camera need not ask again.
struct OnvifCameraFacts {
  std::string media, ptz, imaging;  // service addresses
  int64_t clock_offset = 0;
  // The largest profile (live view) and the smallest (wall tiles): token,
  // picture size and stream address as the camera gave it (no credentials).
  std::string main_profile, tile_profile;
  std::string main_stream, tile_stream;
  int main_width = 0, main_height = 0, tile_width = 0, tile_height = 0;
  std::string ptz_profile, video_source;
  bool focus = false;
  double iris_min = 0, iris_max = 0;
};

struct OnvifResult {
  OnvifErrorKind kind = OnvifErrorKind::kNone;
  std::string detail;  // for the log; never holds the password
  bool ok() const { return kind == OnvifErrorKind::kNone; }
};

class OnvifCamera {
 public:
  explicit OnvifCamera(OnvifLogin login, int timeout_ms = 5000);
  // A camera whose facts are known already (no Connect needed).
  OnvifCamera(OnvifLogin login, OnvifCameraFacts facts, int timeout_ms = 5000);

  // Clock, services, profiles and the two stream addresses.
  OnvifResult Connect();
  const OnvifCameraFacts& facts() const { return facts_; }

  // The largest profile's stream (live view) and the smallest's (wall
  // tiles), as the camera gave them (no credentials inside).
  const std::string& main_stream() const { return facts_.main_stream; }
  const std::string& tile_stream() const { return facts_.tile_stream; }
  int64_t clock_offset() const { return facts_.clock_offset; }
  bool has_ptz() const { return !facts_.ptz.empty() && !facts_.ptz_profile.empty(); }
  bool has_focus() const { return facts_.focus; }
  bool has_iris() const { return facts_.iris_min < facts_.iris_max; }

  // Asks the camera to start its next picture of the main (or tile)
  // profile's stream with a key frame (the media service's
  // SetSynchronizationPoint). A camera without it answers with a fault.
  OnvifResult SetSynchronizationPoint(bool tile);

  // ContinuousMove with velocities in -1..1; Stop ends pan, tilt and zoom.
  OnvifResult Move(double pan, double tilt, double zoom);
  OnvifResult Stop();
  // Continuous focus at speed -1..1 (near..far); 0 stops it.
  OnvifResult Focus(double speed);
  // Opens (+1) or closes (-1) the iris by a tenth of its range.
  OnvifResult StepIris(int direction);

 private:
  OnvifResult Call(const std::string& url, const std::string& body, bool signed_call,
                   std::string* answer);
  static OnvifResult Judge(const SoapStatus& status);

  OnvifLogin login_;
  int timeout_ms_;
  std::string device_;
  OnvifCameraFacts facts_;
};

// Chooses the profiles for the live view (largest picture) and the wall
// (smallest picture); ties keep the camera's order. Indexes into profiles,
// -1 when there is none.
struct ProfileChoice {
  int main = -1;
  int tile = -1;
};
ProfileChoice ChooseProfiles(const std::vector<OnvifProfile>& profiles);

}  // namespace tolvik
