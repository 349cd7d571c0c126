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

struct OnvifResult {
  OnvifErrorKind kind = OnvifErrorKind::kNone;
  std::string detail;  // for the log; never holds the password
  bool ok() const { return kind == OnvifErrorKind::kNone; }
};

class OnvifCamera {
 public:
  explicit OnvifCamera(OnvifLogin login, int timeout_ms = 5000);

  // Clock, services, profiles and the two stream addresses.
  OnvifResult Connect();

  // The largest profile's stream (live view) and the smallest's (wall
  // tiles), as the camera gave them (no credentials inside).
  const std::string& main_stream() const { return main_stream_; }
  const std::string& tile_stream() const { return tile_stream_; }
  int64_t clock_offset() const { return clock_offset_; }
  bool has_ptz() const { return !ptz_.empty() && !ptz_profile_.empty(); }
  bool has_focus() const { return focus_; }
  bool has_iris() const { return iris_min_ < iris_max_; }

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
  std::string media_, ptz_, imaging_;
  int64_t clock_offset_ = 0;
  std::string main_stream_, tile_stream_;
  std::string ptz_profile_, video_source_;
  bool focus_ = false;
  double iris_min_ = 0, iris_max_ = 0;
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
