// One stream from socket to picture: the device session with its frame queue,
// the queue's play thread, the stream's own sync clock and decoder (in the
// decode stage), and the picture size. Every decoded frame goes to the one
// consumer given at construction, with its time stamp and the stream
// description. Nothing here is shared with another pipeline, so a wall of
// tiles is simply one pipeline per tile.
//
// Use: build one (over a device session, or over any source made on the
// pipeline's frame queue), open it (Connect / ConnectTo on Session(), or
// OpenUrl on Source()), read state and status text from the source, destroy
// the pipeline to stop the stream. The live view holds the source through
// SharedSource, which keeps the whole pipeline alive.
//
// The consumer is also told when the stream's description changes.
//
// Lifetime: the consumer must outlive the pipeline. The destructor ends the
// session thread and the play thread before the decoder and clock go; it
// waits for them (the session's close is bounded), so call it off the window
// thread when the window must not wait.
#pragma once

#include <functional>
#include <memory>

#include "media/decode_stage.h"
#include "media/frame_queue.h"
#include "media/picture_consumer.h"
#include "media/sync_clock.h"
#include "protocol/device_session.h"
#include "protocol/stream_source.h"
#include "protocol/tcp_socket.h"

namespace tolvik {

// What a pipeline is told when it is made.
struct StreamSettings {
  uint32_t bufferTimeMs = 0;  // how long stream mode 2 buffers before it plays
};

// The settings the configuration gives ("buffertime").
StreamSettings StreamSettingsFromConfig();

class StreamPipeline {
 public:
  // Makes the stream's source over the frame queue it is to fill.
  using SourceMaker = std::function<std::unique_ptr<StreamSource>(std::unique_ptr<FrameSink>)>;

  // A device session. socket: null for a real TCP socket (tests hand in a
  // fake one).
  explicit StreamPipeline(PictureConsumer& consumer, std::unique_ptr<TcpSocket> socket = nullptr,
                          const StreamSettings& settings = StreamSettingsFromConfig());
  // The source `makeSource` gives.
  StreamPipeline(PictureConsumer& consumer, const SourceMaker& makeSource,
                 const StreamSettings& settings = StreamSettingsFromConfig());
  ~StreamPipeline();
  StreamPipeline(const StreamPipeline&) = delete;
  StreamPipeline& operator=(const StreamPipeline&) = delete;

  StreamSource& Source() { return *source_; }
  // The device session; only for a pipeline whose source is one (else null).
  DeviceSession* Device() { return device_; }
  DeviceSession& Session() { return *device_; }
  FrameQueue& Queue() { return *queue_; }
  SyncClock& Clock() { return clock_; }

  // The picture size: decoded, else described; 0 x 0 before the first frame.
  int PictureWidth() const { return stage_.PictureWidth(); }
  int PictureHeight() const { return stage_.PictureHeight(); }

  // The pipeline's session as a stream source that keeps the pipeline alive.
  static std::shared_ptr<StreamSource> SharedSource(std::shared_ptr<StreamPipeline> pipeline);

 private:
  SyncClock clock_;
  DecodeStage stage_;
  FrameQueue* queue_ = nullptr;  // owned by the source
  std::unique_ptr<StreamSource> source_;
  DeviceSession* device_ = nullptr;  // source_ when it is a device session
};

}  // namespace tolvik
