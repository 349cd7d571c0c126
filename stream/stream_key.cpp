/*
 * Decides when two keys name the same camera stream and builds a pipeline for a key. Equality
 * compares every login field that reaches the camera except the note, and compares addresses
 * through PlayedAddress. Because of this, RTSP main keys with and without a sub-stream address are
 * equal.
 */
#include "stream/stream_key.h"

namespace tolvik {

const std::u16string& PlayedAddress(const StreamKey& key) {
  // Only a tile with a non-empty sub-stream address plays it.
  const bool sub = key.use == LoginStream::kWallTile && !key.login.subAddress.empty();
  return sub ? key.login.subAddress : key.login.address;
}

bool StreamKey::IsSubStream() const {
  // An ONVIF tile is always a sub-stream (the smallest profile), with or without a sub-stream
  // address.
  if (login.kind == kLoginKindOnvif) return use == LoginStream::kWallTile;
  return login.kind == kLoginKindRtsp && use == LoginStream::kWallTile && !login.subAddress.empty();
}

bool StreamKey::operator==(const StreamKey& other) const {
  const ServerRecord& a = login;
  const ServerRecord& b = other.login;
  if (a.kind != b.kind || a.server != b.server || a.port != b.port || a.user != b.user ||
      a.password != b.password || a.transport != b.transport ||
      PlayedAddress(*this) != PlayedAddress(other))
    return false;
  // The camera number reaches only a device; which profile, only an ONVIF
  // camera. An RTSP address names its stream whole.
  if (a.IsDevice() && channel != other.channel) return false;
  if (a.kind == kLoginKindOnvif && use != other.use) return false;
  return true;
}

PipelineMaker LoginPipelines() {
  // The maker owns one OnvifCameras, so every pipeline it makes shares what those cameras
  // answered.
  return [cameras = std::make_shared<OnvifCameras>()](const StreamKey& key,
                                                      PictureConsumer& consumer) {
    return OpenLoginPipeline(key, consumer, cameras);
  };
}

std::unique_ptr<StreamPipeline> OpenLoginPipeline(const StreamKey& key, PictureConsumer& consumer,
                                                  std::shared_ptr<OnvifCameras> cameras) {
  auto pipeline = std::make_unique<StreamPipeline>(consumer, [&key, &cameras](StreamSink& sink) {
    return MakeLoginSource(key.login, sink, key.use, std::move(cameras), SourceAttempts::kOne);
  });
  // A non-null Device() connects to the login with its channel.
  if (DeviceSession* device = pipeline->Device()) {
    device->ConnectTo(key.login, key.channel);
  } else {
    pipeline->Source().OpenUrl(u"");
  }
  return pipeline;
}

}  // namespace tolvik
