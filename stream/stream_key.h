// What a supervised stream plays: a login, its camera, and which of the
// camera's streams. Two keys are the same stream when everything that reaches
// the camera is the same (the login's note is only a name).
#pragma once

#include <functional>
#include <memory>

#include "media/picture_consumer.h"
#include "media/stream_pipeline.h"
#include "shell/session_settings.h"
#include "stream/login_source.h"

namespace tolvik {

struct StreamKey {
  ServerRecord login;
  int channel = 0;  // device logins: the camera (0-15) or a composed page (16-22)
  // ONVIF: largest profile, or smallest for tiles; RTSP: a tile plays the
  // login's sub-stream address when it has one.
  LoginStream use = LoginStream::kLiveView;

  bool operator==(const StreamKey& other) const;
  // Whether this is a camera's sub-stream (an ONVIF camera's smallest
  // profile, an RTSP login's sub-stream address), not its main or only one.
  bool IsSubStream() const;
};

// The RTSP address a key plays: an RTSP login's sub-stream address for a
// tile when it has one, else its address.
const std::u16string& PlayedAddress(const StreamKey& key);

// One connection attempt: makes a pipeline whose pictures go to `consumer`
// and starts connecting (returns at once). Its source makes a single attempt
// (StreamSource::AttemptRunning turns false when it ends); the supervisor
// retries. Tests hand in a maker over fake sources.
using PipelineMaker =
    std::function<std::unique_ptr<StreamPipeline>(const StreamKey& key, PictureConsumer& consumer)>;

// The real one: the login's source (device session, RTSP or ONVIF). Its
// pipelines share what the ONVIF cameras answered (each camera is asked once,
// again after a failure); each call makes a maker with its own memory.
PipelineMaker LoginPipelines();
std::unique_ptr<StreamPipeline> OpenLoginPipeline(const StreamKey& key, PictureConsumer& consumer,
                                                  std::shared_ptr<OnvifCameras> cameras);

}  // namespace tolvik
