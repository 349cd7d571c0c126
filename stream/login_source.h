// The stream source a login names, pushing into a pipeline's sink: a device
// session, an RTSP stream (TCP, or UDP when the login says so) or an ONVIF
// camera. The live view plays an ONVIF camera's largest profile and steers it;
// a wall tile plays its smallest profile.
#pragma once

#include <memory>

#include "onvif/onvif_cameras.h"
#include "protocol/stream_sink.h"
#include "protocol/stream_source.h"
#include "shell/session_settings.h"

namespace tolvik {

enum class LoginStream { kLiveView, kWallTile };

// Whether an RTSP or ONVIF source tries again by itself after a failed or
// lost connection, or makes one attempt and leaves the retrying to its owner
// (a stream supervisor). A device session always makes one attempt.
enum class SourceAttempts { kRetryForever, kOne };

// `cameras` keeps what ONVIF cameras answered, shared by every source made
// with it (its main and sub streams, later attempts).
std::unique_ptr<StreamSource> MakeLoginSource(const ServerRecord& login, StreamSink& sink,
                                              LoginStream use,
                                              std::shared_ptr<OnvifCameras> cameras,
                                              SourceAttempts attempts = SourceAttempts::kRetryForever);

// The name of a login's tile: its note, else its host (no credentials).
std::u16string LoginTileName(const ServerRecord& login);

}  // namespace tolvik
