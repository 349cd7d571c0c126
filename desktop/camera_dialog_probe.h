// The camera dialog's Test: one attempt to play a login, and what it found.
// The attempt runs as a supervised stream of a hub made for tests (one
// attempt per stream, stopped by the hub's thread as soon as it is let go),
// so neither the attempt nor its end ever waits on the window thread.
#pragma once

#include <memory>
#include <optional>

#include "desktop/dialog_texts.h"
#include "stream/stream_hub.h"

namespace tolvik {

enum class CameraTestOutcome {
  kPlaying,
  kRefused,           // the login (or the stream) was turned down
  kWrongPassword,
  kUnreachable,       // no connection, or one lost before a picture came
  kUnsupportedCodec,  // an RTSP or ONVIF stream the player cannot decode
  kUnsupportedDevice, // a device server of another kind
};

// What a stream's status says of its first attempt; nothing while it runs.
// `device`: the login is a device server's.
std::optional<CameraTestOutcome> TestOutcomeOf(const StreamStatus& status, bool device);
const DialogText& TestOutcomeText(CameraTestOutcome outcome);

// A hub whose streams make one attempt (the next would wait a day) and stop
// as soon as nothing holds them. Make one per application, not per dialog:
// its destructor waits for the streams still stopping.
std::unique_ptr<StreamHub> MakeCameraTestHub(PipelineMaker maker = LoginPipelines());

}  // namespace tolvik
