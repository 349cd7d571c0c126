#include "onvif/onvif_source.h"

#include "protocol/device_session.h"
#include "protocol/rtsp_address.h"
#include "shell/diagnostic_log.h"

namespace tolvik {

namespace {

StreamFailure FailureOf(OnvifErrorKind kind) {
  switch (kind) {
    case OnvifErrorKind::kNone:
      return StreamFailure::kNone;
    case OnvifErrorKind::kRefused:
      return StreamFailure::kRefused;
    default:
      return StreamFailure::kUnreachable;  // faults and odd answers: try again later
  }
}

}  // namespace

StreamResolver OnvifStreamResolver(OnvifLogin login, OnvifStream stream,
                                   std::shared_ptr<OnvifCameras> cameras) {
  auto attempts = std::make_shared<int>(0);  // the source's thread only
  return [login, stream, cameras, attempts] {
    if ((*attempts)++ > 0) cameras->Forget(login);
    OnvifCameraFacts facts;
    const OnvifResult result = cameras->Facts(login, &facts);
    StreamTarget target;
    if (!result.ok()) {
      target.failure = FailureOf(result.kind);
      target.detail =
          "ONVIF camera " + login.host + ":" + std::to_string(login.port) + ": " + result.detail;
      return target;
    }
    const bool tile = stream == OnvifStream::kTile;
    target.address = AddressWithCredentials(tile ? facts.tile_stream : facts.main_stream,
                                            login.user, login.password);
    // Asked once the stream plays, and again after a loss: the pictures
    // are then whole again after one round trip instead of at the camera's
    // next key frame.
    target.playing = [login, tile, cameras, facts] {
      if (!cameras->MaySynchronize(login)) return;
      OnvifCamera camera(login, facts, kOnvifSyncTimeoutMs);
      const OnvifResult synced = camera.SetSynchronizationPoint(tile);
      if (synced.ok()) return;
      GetLog().LogWrite(kLogMessage, "ONVIF: no synchronisation point: " + synced.detail);
      // A camera without the operation is not asked again; one that did
      // not answer in time may be asked at the next stream.
      if (synced.kind == OnvifErrorKind::kFault || synced.kind == OnvifErrorKind::kBadAnswer)
        cameras->NoSynchronization(login);
    };
    target.lossSeen = target.playing;
    return target;
  };
}

OnvifSource::OnvifSource(StreamSink& sink, OnvifLogin login, OnvifStream stream,
                         std::shared_ptr<OnvifCameras> cameras, RtspOptions options)
    : RtspSource(sink, OnvifStreamResolver(login, stream, cameras), options),
      login_(std::move(login)),
      cameras_(std::move(cameras)) {}

OnvifSource::~OnvifSource() {
  // The stream first: its thread may still be asking the camera.
  Stop();
  if (LastFailure() != StreamFailure::kNone) cameras_->Forget(login_);
  {
    std::lock_guard<std::mutex> hold(controls_mutex_);
    controls_stop_ = true;
  }
  controls_wake_.notify_all();
  if (controls_thread_.joinable()) controls_thread_.join();
}

int OnvifSource::Control(int command, int code, int) {
  if (command != kControlPtz) return 0;
  {
    std::lock_guard<std::mutex> hold(controls_mutex_);
    // A held button sends one move and one stop; more than a few waiting
    // means the camera is slow: the newest matter.
    if (controls_.size() >= 8) controls_.pop_front();
    controls_.push_back(code);
    if (!controls_thread_.joinable() && !controls_stop_)
      controls_thread_ = std::thread([this] { RunControls(); });
  }
  controls_wake_.notify_all();
  return 0;
}

void OnvifSource::RunControls() {
  OnvifCamera camera(login_, 3000);
  bool connected = false;  // camera holds the facts
  for (;;) {
    int code = 0;
    {
      std::unique_lock<std::mutex> hold(controls_mutex_);
      controls_wake_.wait(hold, [this] { return controls_stop_ || !controls_.empty(); });
      if (controls_stop_) return;
      code = controls_.front();
      controls_.pop_front();
    }
    Apply(code, &camera, &connected);
  }
}

void OnvifSource::Apply(int code, OnvifCamera* camera, bool* connected) {
  if (!*connected) {
    OnvifCameraFacts facts;
    const OnvifResult result = cameras_->Facts(login_, &facts);
    if (!result.ok()) {
      GetLog().LogWrite(kLogWarning, "ONVIF: PTZ without camera: " + result.detail);
      return;
    }
    *camera = OnvifCamera(login_, std::move(facts), 3000);
    *connected = true;
  }
  const double v = kOnvifMoveSpeed;
  OnvifResult result;
  switch (code) {
    case kPtzStop:
      result = camera->Stop();
      if (result.ok() && focusing_) result = camera->Focus(0);
      focusing_ = false;
      break;
    case kPtzUp:
      result = camera->Move(0, v, 0);
      break;
    case kPtzDown:
      result = camera->Move(0, -v, 0);
      break;
    case kPtzLeft:
      result = camera->Move(-v, 0, 0);
      break;
    case kPtzRight:
      result = camera->Move(v, 0, 0);
      break;
    case kPtzZoomIn:
      result = camera->Move(0, 0, v);
      break;
    case kPtzZoomOut:
      result = camera->Move(0, 0, -v);
      break;
    case kFocusFar:
    case kFocusNear:
      result = camera->Focus(code == kFocusFar ? v : -v);
      focusing_ = camera->has_focus();
      break;
    case kIrisOpen:
      result = camera->StepIris(+1);
      break;
    case kIrisClose:
      result = camera->StepIris(-1);
      break;
    default:
      return;
  }
  if (!result.ok()) {
    GetLog().LogWrite(kLogWarning, "ONVIF: control " + std::to_string(code) + ": " + result.detail);
    // Ask the camera anew next time (it may have restarted).
    if (result.kind == OnvifErrorKind::kUnreachable) {
      cameras_->Forget(login_);
      *connected = false;
    }
  }
}

}  // namespace tolvik
