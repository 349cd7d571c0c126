// One stream from socket to picture. The pipeline owns every stage: the
// source (a device session, an RTSP or ONVIF source), the frame queue, the
// play thread, the stream's own sync clock and decoder (in the decode stage),
// and the picture size. The source knows the pipeline only as a StreamSink:
// it pushes the stream description, its frames and the stream's end; the
// pipeline queues each frame (its one copy), starts the play thread when
// frames come, and stops it and starts over at the end. Every decoded frame
// goes to the one consumer given at construction, with its time stamp and
// the stream description. Nothing here is shared with another pipeline, so a
// wall of tiles is simply one pipeline per tile.
//
// Use: build one (over a device session, or over any source made on the
// pipeline's sink), open it (Connect / ConnectTo on Session(), or OpenUrl on
// Source()), read state and status text from the source and the buffering
// progress and play position from the pipeline, destroy the pipeline to stop
// the stream. The live view holds the source through SharedSource, which
// keeps the whole pipeline alive.
//
// The consumer is also told when the stream's description changes.
//
// Lifetime: the consumer must outlive the pipeline. The destructor ends the
// source's threads and then the play thread before the decoder and clock go;
// it waits for them (the session's close is bounded), so call it off the
// window thread when the window must not wait.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "media/decode_stage.h"
#include "media/frame_queue.h"
#include "media/picture_consumer.h"
#include "media/sync_clock.h"
#include "media/video_play_thread.h"
#include "protocol/compressed_stream_sink.h"
#include "protocol/device_session.h"
#include "protocol/stream_sink.h"
#include "protocol/stream_source.h"
#include "protocol/tcp_socket.h"
#include "shell/lock.h"

namespace tolvik {

// What a pipeline is told when it is made.
struct StreamSettings {
  uint32_t bufferTimeMs = 0;  // how long stream mode 2 buffers before it plays
};

// The settings the configuration gives ("buffertime").
StreamSettings StreamSettingsFromConfig();

class StreamPipeline : private StreamSink {
 public:
  // Makes the stream's source over the sink it is to push into (the
  // pipeline itself, which outlives the source).
  using SourceMaker = std::function<std::unique_ptr<StreamSource>(StreamSink&)>;

  // A device session. socket: null for a real TCP socket (tests hand in a
  // fake one).
  explicit StreamPipeline(PictureConsumer& consumer, std::unique_ptr<TcpSocket> socket = nullptr,
                          const StreamSettings& settings = StreamSettingsFromConfig());
  // The source `makeSource` gives.
  StreamPipeline(PictureConsumer& consumer, const SourceMaker& makeSource,
                 const StreamSettings& settings = StreamSettingsFromConfig());
  ~StreamPipeline() override;
  StreamPipeline(const StreamPipeline&) = delete;
  StreamPipeline& operator=(const StreamPipeline&) = delete;

  StreamSource& Source() { return *source_; }
  // The device session; only for a pipeline whose source is one (else null).
  DeviceSession* Device() { return device_; }
  DeviceSession& Session() { return *device_; }
  FrameQueue& Queue() { return queue_; }
  SyncClock& Clock() { return clock_; }

  // Buffering progress 0..100 of the queued video against the buffer time.
  // Polling it is what ends buffering in stream mode 2 (a stream there plays
  // once the queued video exceeds the buffer time).
  int GetBufferPercent() { return queue_.GetBufferPercent(); }
  // The play position in milliseconds (the clock's).
  int32_t GetPlayPosition() { return clock_.GetPosition(); }
  bool PlayThreadRunning() { return player_.IsRunning() != 0; }
  // Compressed bytes copied on the way to the decoder since the pipeline was
  // made: into the queue, and by the decoder (0 while frames are handed to it
  // in their padded buffers).
  uint64_t CopiedFrameBytes() const {
    return queue_.CopiedBytes() + stage_.CopiedUnitBytes();
  }

  // Damaged pictures decoded but not drawn (see DecodeStage). Any thread.
  uint64_t HeldBackPictures() const { return stage_.HeldBackPictures(); }

  // The picture size: decoded, else described; 0 x 0 before the first frame.
  int PictureWidth() const { return stage_.PictureWidth(); }
  int PictureHeight() const { return stage_.PictureHeight(); }

  // Hands the stream's compressed video, as the source pushes it, also to
  // `tap` (null: to nothing): the description at once when one came
  // already, then every access unit (borrowed for the call: the tap copies
  // what it keeps) and the end, on the source's thread. Any thread; the tap
  // must outlive the pipeline or be replaced first.
  void SetTap(CompressedStreamSink* tap);

  // The pipeline's session as a stream source that keeps the pipeline alive.
  static std::shared_ptr<StreamSource> SharedSource(std::shared_ptr<StreamPipeline> pipeline);

 private:
  // StreamSink, called on the source's thread.
  void PushDescription(const SystemPacket& description) override;
  bool PushPacket(const StreamPacket& packet) override;
  void PushEnd() override;
  void StopPlayThread();

  SyncClock clock_;
  DecodeStage stage_;
  FrameQueue queue_;
  VideoPlayThread player_;
  Lock controlLock_;  // an end against another end; taken before wakeLock_
  Lock wakeLock_;     // starting and stopping the play thread
  std::unique_ptr<StreamSource> source_;
  DeviceSession* device_ = nullptr;  // source_ when it is a device session

  std::mutex tapMutex_;  // held while the tap is called, so a replaced tap is done with
  CompressedStreamSink* tap_ = nullptr;
  std::optional<CompressedStreamInfo> described_;  // the current attempt's description
};

}  // namespace tolvik
