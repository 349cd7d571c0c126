// What the device session and its receive loop need of the frame queue that
// takes the stream's frames. The media library's FrameQueue implements it; the
// session receives one at construction, so tests can hand it a fake.
#pragma once

#include <cstdint>

#include "protocol/stream_types.h"

namespace tolvik {

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Queues a copy of one compressed frame; 1 when queued, 0 when dropped.
  virtual int InserMsg(const uint8_t* data, int32_t length, uint32_t timeStamp) = 0;
  // Starts the consumer of the queue when it is not running.
  virtual void WakeVideoThread() = 0;
  // Number of queued frames.
  virtual int GetFrameCount() = 0;
  // Discards every queued frame.
  virtual void Flush() = 0;
  // Stops the consumer, discards every frame and returns to buffering.
  virtual void Reset() = 0;
  // Stores a newly received stream description, then acts on it.
  virtual void SetSystemPacket(const SystemPacket& packet) = 0;
  virtual void ApplySystemPacket() = 0;
  // Buffering progress 0..100.
  virtual int GetBufferPercent() = 0;
  // The play clock the queue's consumer runs against: forget its stream
  // description and positions (on every session close), and its current
  // play position in milliseconds.
  virtual void ResetClock() = 0;
  virtual int32_t GetPlayPosition() = 0;
};

}  // namespace tolvik
