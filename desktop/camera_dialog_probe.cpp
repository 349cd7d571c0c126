#include "desktop/camera_dialog_probe.h"

namespace tolvik {

std::optional<CameraTestOutcome> TestOutcomeOf(const StreamStatus& status, bool device) {
  switch (status.state) {
    case StreamState::kPlaying:
    case StreamState::kStale:
      return CameraTestOutcome::kPlaying;
    case StreamState::kBadUser:
      return CameraTestOutcome::kWrongPassword;
    case StreamState::kLoginFailed:
      return CameraTestOutcome::kRefused;
    case StreamState::kUnsupported:
      return device ? CameraTestOutcome::kUnsupportedDevice : CameraTestOutcome::kUnsupportedCodec;
    case StreamState::kRetrying:
      return CameraTestOutcome::kUnreachable;
    case StreamState::kStopped:
    case StreamState::kConnecting:
      break;
  }
  return std::nullopt;
}

const DialogText& TestOutcomeText(CameraTestOutcome outcome) {
  switch (outcome) {
    case CameraTestOutcome::kPlaying:
      return texts::kTestPlaying;
    case CameraTestOutcome::kRefused:
      return texts::kTestRefused;
    case CameraTestOutcome::kWrongPassword:
      return texts::kTestWrongPassword;
    case CameraTestOutcome::kUnreachable:
      return texts::kTestUnreachable;
    case CameraTestOutcome::kUnsupportedCodec:
      return texts::kTestUnsupportedCodec;
    case CameraTestOutcome::kUnsupportedDevice:
      break;
  }
  return texts::kTestUnsupportedDevice;
}

std::unique_ptr<StreamHub> MakeCameraTestHub(PipelineMaker maker) {
  SupervisorOptions options;
  options.retryDelayMs = [](int) { return 24 * 3600 * 1000; };
  return std::make_unique<StreamHub>(std::move(maker), options, 0);
}

}  // namespace tolvik
