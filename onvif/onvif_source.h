// The stream source of an ONVIF camera login: before every connection
// attempt it asks the camera for its main stream's address (so a camera that
// restarts or changes its address is found again), then plays it as an RTSP
// source. The live view's PTZ and lens codes become ONVIF calls on a thread
// of their own, so the window never waits for the camera.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "onvif/onvif_camera.h"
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

// Asks the camera for a stream before every attempt: its largest profile's,
// or with `tileStream` its smallest (for wall tiles), credentials put in.
StreamResolver OnvifStreamResolver(OnvifLogin login, bool tileStream);

class OnvifSource : public RtspSource {
 public:
  OnvifSource(StreamSink& sink, OnvifLogin login, RtspOptions options = {});
  ~OnvifSource() override;

  // command kControlPtz with a code above: queued for the PTZ thread.
  int Control(int command, int code, int) override;

 private:
  void RunControls();
  void Apply(int code, OnvifCamera* camera, bool* connected);
  bool focusing_ = false;  // PTZ thread only

  OnvifLogin login_;
  std::mutex controls_mutex_;
  std::condition_variable controls_wake_;
  std::deque<int> controls_;
  bool controls_stop_ = false;
  std::thread controls_thread_;
};

}  // namespace tolvik
