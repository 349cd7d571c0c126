// What a stream source pushes into the pipeline that plays it, and nothing
// else: the stream's description, its compressed frames, and its end. The
// pipeline decides everything that follows (queueing, when its play thread
// runs, the clock, buffering); a source never reaches into those.
//
// A source calls these on its own thread (a device session's session thread,
// the RTSP thread); a source's destructor may push the end.
#pragma once

#include <cstdint>

#include "protocol/stream_types.h"

namespace tolvik {

// One compressed frame (an access unit) as the source received it. The bytes
// are only borrowed for the call: the pipeline copies them once.
struct StreamPacket {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  uint32_t timeStamp = 0;  // milliseconds
  // A device's type-100 frame record: a backlog of more than 30 queued frames
  // is dropped before this frame is queued (frames of type 102 never drop it).
  bool dropsBacklog = false;
  // Packets of the stream found missing since the previous frame handed on
  // (an RTP sequence gap): this frame, or the one before, may lack data.
  int32_t lost = 0;
  // MonotonicUs() when the frame's last byte arrived; 0: when it is queued.
  int64_t arrivalUs = 0;
};

class StreamSink {
 public:
  virtual ~StreamSink() = default;

  // A stream description arrived (the first of a stream, or a repeat that
  // may have changed).
  virtual void PushDescription(const SystemPacket& description) = 0;
  // One frame; true when it was queued, false when it was dropped (no memory).
  virtual bool PushPacket(const StreamPacket& packet) = 0;
  // The stream ended (closed, stopped, reset): what is queued goes, playing
  // stops, and the next description and packets start a new stream.
  virtual void PushEnd() = 0;
};

}  // namespace tolvik
