// What the client knows of its ONVIF cameras: each camera's services,
// profiles and stream addresses are asked once and kept, so that its main
// and sub streams, their later attempts and its PTZ controls start without
// asking again. A stream that fails forgets its camera, so the next attempt
// asks anew (a camera that restarted may give other addresses).
//
// Threads: any. A camera being asked is asked once: other callers for the
// same camera wait for that answer (on their own threads, never the
// window's: asking is blocking HTTP).
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "onvif/onvif_camera.h"

namespace tolvik {

class OnvifCameras {
 public:
  explicit OnvifCameras(int timeout_ms = 5000) : timeout_ms_(timeout_ms) {}

  // The camera's facts, from memory or asked now. A failure is not kept.
  OnvifResult Facts(const OnvifLogin& login, OnvifCameraFacts* facts);
  // The next Facts of this camera asks the camera again.
  void Forget(const OnvifLogin& login);

  // Whether to ask this camera for synchronisation points: until it
  // answered one with a fault (until it is forgotten).
  bool MaySynchronize(const OnvifLogin& login) const;
  void NoSynchronization(const OnvifLogin& login);

  // How often a camera was asked (Connect calls made), for tests and logs.
  int Asked(const OnvifLogin& login) const;

 private:
  using Key = std::tuple<std::string, int, std::string, std::string>;
  static Key KeyOf(const OnvifLogin& login);
  struct Entry {
    bool known = false;
    bool asking = false;
    bool no_sync = false;
    int asked = 0;
    OnvifCameraFacts facts;
  };
  const int timeout_ms_;
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::map<Key, Entry> entries_;
};

}  // namespace tolvik
