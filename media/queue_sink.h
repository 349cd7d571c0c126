// A stream sink that only queues: the receive side of a pipeline without its
// play thread and decoder, for tests and benchmarks that look at what a
// source queues (PopFrame takes the frames out).
#pragma once

#include "media/frame_queue.h"
#include "protocol/stream_sink.h"

namespace tolvik {

class QueueSink : public StreamSink {
 public:
  void PushDescription(const SystemPacket& description) override {
    queue_.SetSystemPacket(description);
    queue_.ApplySystemPacket();
  }
  bool PushPacket(const StreamPacket& packet) override { return queue_.InsertPacket(packet) == 1; }
  void PushEnd() override { queue_.Reset(); }

  FrameQueue& Queue() { return queue_; }

 private:
  FrameQueue queue_;
};

}  // namespace tolvik
