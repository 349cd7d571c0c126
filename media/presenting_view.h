// Where a play thread hands the frames it has paced: the stage that decodes
// them. Each stream's play thread is given its own at construction.
#pragma once

#include <cstdint>

#include "media/media_frame.h"
#include "protocol/stream_types.h"

namespace tolvik {

class PresentingView {
 public:
  virtual ~PresentingView() = default;
  // A new stream begins (its first frame follows): forget what the previous
  // stream left in the decoder. Called on the play thread.
  virtual void StartStream(const SystemPacket& stream) = 0;
  // Decodes and hands on one compressed frame (an H.264 access unit) with the
  // device's time stamp. The frame's bytes stay valid for the call only.
  // Called on the play thread.
  virtual void PresentFrame(const FrameUnit& frame) = 0;
  // Decodes a frame whose picture would be replaced before anyone saw it (a
  // newer frame of a live stream already waits): the decoder follows it, for
  // the references of the frames after it, but nothing is handed on. Called
  // on the play thread.
  virtual void CatchUpFrame(const FrameUnit& frame) = 0;
};

}  // namespace tolvik
