// Puts the simulator's ONVIF camera on HTTP (libmicrohttpd, its own thread):
// POSTs to /onvif/... go to OnvifService; with http_digest set, requests
// without valid HTTP digest credentials get a 401 challenge first.
#pragma once

#include <memory>
#include <string>

#include "tools/device/onvif_service.h"

struct MHD_Daemon;

namespace tolvik::device {

class OnvifHttpServer {
 public:
  OnvifHttpServer(OnvifService* service, LineSink* sink);
  ~OnvifHttpServer();
  OnvifHttpServer(const OnvifHttpServer&) = delete;
  OnvifHttpServer& operator=(const OnvifHttpServer&) = delete;

  // Listens on listen:port (0 picks a free port); false with *error.
  bool Start(const std::string& listen, int port, std::string* error);
  int port() const { return port_; }
  void Stop();

 private:
  OnvifService* service_;
  LineSink* sink_;
  MHD_Daemon* daemon_ = nullptr;
  void* context_ = nullptr;  // what the request handler is given
  int port_ = 0;
};

}  // namespace tolvik::device
