// The simulator's ONVIF camera: device, media, PTZ and imaging answers for
// one channel, with WS-UsernameToken password digests checked against the
// configured user and the simulator's own clock (shifted by clock_offset).
// Pure request-to-answer logic; OnvifHttpServer puts it on HTTP.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "tools/device/line_sink.h"

namespace tolvik::device {

struct OnvifSettings {
  std::string host = "127.0.0.1";  // host named in the service and stream addresses
  int http_port = 0;               // filled in once the HTTP server listens
  int rtsp_port = 0;               // where GetStreamUri points
  int channel = 1;                 // the RTSP channel this camera shows
  int width = 352;                 // full-size stream; the second profile is half
  int height = 288;
  int sub_width = 0;               // the second profile's size, when not half
  int sub_height = 0;
  bool sync_points = true;         // answers SetSynchronizationPoint
  std::string user = "admin";
  std::string password = "admin";
  int64_t clock_offset = 0;      // seconds the camera's clock is ahead of the machine's
  bool faults = false;           // every authenticated operation answers a SOAP fault
  bool imaging = true;           // offers the imaging service (focus and iris)
  bool http_digest = false;      // also demands HTTP digest authentication
  // The HTTP status of a refused sign-in: 400 with its fault, or 401 without
  // a challenge, as some cameras answer.
  int refusal_status = 400;
};

struct HttpAnswer {
  int status = 200;
  std::string body;
};

class OnvifService {
 public:
  OnvifService(OnvifSettings settings, LineSink* sink);

  // Answers one SOAP request posted to path. now_unix is the machine's clock.
  HttpAnswer Handle(const std::string& path, const std::string& body, int64_t now_unix);

  const OnvifSettings& settings() const { return settings_; }
  void set_ports(int http_port, int rtsp_port);
  // Told the stream path ("/chN" or "/chN/sub") of each synchronisation
  // point asked. Set before serving.
  void set_sync_handler(std::function<void(const std::string& path)> handler);

 private:
  std::string ServiceAddress(const std::string& service) const;
  std::string StreamAddress(bool sub) const;
  std::string StreamPath(bool sub) const;

  OnvifSettings settings_;
  LineSink* sink_;
  std::function<void(const std::string& path)> sync_handler_;
  std::mutex mutex_;  // guards iris_
  double iris_ = 0;
};

// Base64 of SHA-1(nonce + created + password), the WS-UsernameToken digest.
std::string UsernameTokenDigest(const std::string& nonce, const std::string& created,
                                const std::string& password);

}  // namespace tolvik::device
