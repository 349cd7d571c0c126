/*
 * Turns a saved login into a stream source and a tile name. RTSP logins get an RtspSource whose
 * fixed target is the address with credentials, ONVIF logins an OnvifSource built from server,
 * port and credentials, and any other kind a DeviceSession. The retry setting comes from the
 * caller, the transport from the login, and the RTSP client from the environment.
 */
#include "stream/login_source.h"

#include <cstdlib>

#include "onvif/onvif_source.h"
#include "platform/text_converter.h"
#include "protocol/device_session.h"
#include "protocol/rtsp_address.h"
#include "protocol/rtsp_source.h"

namespace tolvik {

std::unique_ptr<StreamSource> MakeLoginSource(const ServerRecord& login, StreamSink& sink,
                                              LoginStream use,
                                              std::shared_ptr<OnvifCameras> cameras,
                                              SourceAttempts attempts) {
  RtspOptions options;
  // Only kRetryForever lets the source retry by itself; kOne leaves retrying to the owner.
  options.retry = attempts == SourceAttempts::kRetryForever;
  // bench/latency-rtsp.sh measures the libavformat client beside the default.
  if (const char* client = std::getenv("TOLVIK_RTSP_CLIENT");
      client && std::string(client) == "libav")
    options.client = RtspClient::kLibav;
  if (login.kind == kLoginKindRtsp) {
    // A wall tile takes the sub address when one is set; the live view, or a login with no sub
    // address, takes the main one.
    const bool sub = use == LoginStream::kWallTile && !login.subAddress.empty();
    const std::string address =
        AddressWithCredentials(WideToUtf8(sub ? login.subAddress : login.address),
                               WideToUtf8(login.user), WideToUtf8(login.password));
    options.udp = login.UsesUdp();
    return std::make_unique<RtspSource>(
        sink,
        [address] {
          StreamTarget target;
          target.address = address;
          return target;
        },
        options);
  }
  if (login.kind == kLoginKindOnvif) {
    // A port that is not a number becomes 0 through atoi.
    OnvifLogin camera{WideToUtf8(login.server), std::atoi(WideToUtf8(login.port).c_str()),
                      WideToUtf8(login.user), WideToUtf8(login.password)};
    const OnvifStream stream =
        use == LoginStream::kWallTile ? OnvifStream::kTile : OnvifStream::kMain;
    return std::make_unique<OnvifSource>(sink, std::move(camera), stream, std::move(cameras),
                                         options);
  }
  return std::make_unique<DeviceSession>(sink);
}

std::u16string LoginTileName(const ServerRecord& login) {
  if (!login.note.empty()) return login.note;
  // For RTSP the name is the host part of the address, with 554 given as the default port.
  if (login.kind == kLoginKindRtsp)
    return Utf8ToWide(HostPortOf(WideToUtf8(login.address), "554").host);
  return login.server;
}

}  // namespace tolvik
