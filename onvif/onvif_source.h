// The stream source of an ONVIF camera login: before every connection
// attempt it takes the camera's stream address from what the client knows of
// the camera (asked once per camera, asked again after a failure), plays it
// as an RTSP source and, once it plays, asks the camera for a key frame at
// once. The live view's PTZ and lens codes become ONVIF calls on a thread of
// their own, so the window never waits for the camera.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "onvif/onvif_camera.h"
#include "onvif/onvif_cameras.h"
#include "protocol/rtsp_source.h"

namespace tolvik {

// The control codes the live view sends (code 0 stops every movement).
enum OnvifControlCode {
  kPtzStop = 0,
  kPtzZoomOut = 5,
  kPtzZoomIn = 6,
  kIrisOpen = 7,
  kIrisClose = 8,
  kPtzUp = 9,
  kPtzDown = 10,
  kPtzLeft = 11,
  kPtzRight = 12,
  kFocusFar = 13,
  kFocusNear = 14,
};

// Velocity of the steering moves, in the -1..1 range of ONVIF.
constexpr double kOnvifMoveSpeed = 0.5;

// Which of a camera's streams: its largest profile's or its smallest's.
enum class OnvifStream { kMain, kTile };

// How long the synchronisation point may hold up the first frame.
constexpr int kOnvifSyncTimeoutMs = 1000;

// The address of the camera's stream before every attempt (credentials put
// in), from `cameras`; a second attempt of one resolver forgets the camera
// first (the first attempt failed). Once the stream plays, the camera is
// asked for a synchronisation point, unless it answered one with a fault.
StreamResolver OnvifStreamResolver(OnvifLogin login, OnvifStream stream,
                                   std::shared_ptr<OnvifCameras> cameras);

class OnvifSource : public RtspSource {
 public:
  OnvifSource(StreamSink& sink, OnvifLogin login, OnvifStream stream,
              std::shared_ptr<OnvifCameras> cameras, RtspOptions options = {});
  // A source whose attempt failed forgets its camera, so that the next
  // attempt (another source) asks the camera again.
  ~OnvifSource() override;

  // command kControlPtz with a code above: queued for the PTZ thread, which
  // starts with the first one.
  int Control(int command, int code, int) override;

 private:
  void RunControls();
  void Apply(int code, OnvifCamera* camera, bool* connected);
  bool focusing_ = false;  // PTZ thread only

  OnvifLogin login_;
  std::shared_ptr<OnvifCameras> cameras_;
  std::mutex controls_mutex_;
  std::condition_variable controls_wake_;
  std::deque<int> controls_;
  bool controls_stop_ = false;
  std::thread controls_thread_;
};

}  // namespace tolvik
