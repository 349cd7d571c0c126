/*
 * Builds the pipeline and implements the StreamSink calls the source makes on its own thread. A
 * description is forwarded to the optional tap when it changes, then applied to the frame queue. A
 * packet goes to the tap, then the queue, then starts the play thread if it is stopped. The end
 * tells the tap, stops the play thread and resets the queue, the play state and the clock.
 * tapMutex_ guards tap_ and described_, wakeLock_ covers starting and stopping the play thread,
 * and controlLock_ spans a whole end.
 */
#include "media/stream_pipeline.h"

#include "shell/config.h"
#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {

// The lambda captures consumer by reference, which relies on the consumer outliving the pipeline.
FrameQueueSettings QueueSettings(PictureConsumer& consumer, const StreamSettings& settings) {
  return FrameQueueSettings{settings.bufferTimeMs,
                            [&consumer] { consumer.OnStreamDescriptionChanged(); }};
}

}  // namespace

StreamSettings StreamSettingsFromConfig() {
  // The configured value is multiplied by 1000 into bufferTimeMs; 3 becomes 3000.
  return StreamSettings{GetAppConfig().buffertime * 1000u};
}

// Members are built in declaration order (clock_, stage_, queue_, player_), so the queue gets a
// built clock and the play thread a built queue, clock and stage.
StreamPipeline::StreamPipeline(PictureConsumer& consumer, std::unique_ptr<TcpSocket> socket,
                               const StreamSettings& settings)
    : stage_(consumer),
      queue_(&clock_, QueueSettings(consumer, settings)),
      player_(queue_, clock_, stage_) {
  // StreamSink is a private base, so the conversion is only possible here, inside the class.
  StreamSink& sink = *this;
  auto session = socket ? std::make_unique<DeviceSession>(sink, std::move(socket))
                        : std::make_unique<DeviceSession>(sink);
  // The raw pointer is taken before the move, because source_ owns the session afterwards.
  device_ = session.get();
  source_ = std::move(session);
}

StreamPipeline::StreamPipeline(PictureConsumer& consumer, const SourceMaker& makeSource,
                               const StreamSettings& settings)
    : stage_(consumer),
      queue_(&clock_, QueueSettings(consumer, settings)),
      player_(queue_, clock_, stage_) {
  StreamSink& sink = *this;
  source_ = makeSource(sink);
  // dynamic_cast yields null when the made source is not a DeviceSession, and Device() then
  // returns null.
  device_ = dynamic_cast<DeviceSession*>(source_.get());
}

StreamPipeline::~StreamPipeline() {
  // The source's threads end first (they push into this pipeline), then the
  // play thread, while the queue, the clock and the decode stage still exist.
  device_ = nullptr;
  source_.reset();
  StopPlayThread();
}

void StreamPipeline::SetTap(CompressedStreamSink* tap) {
  std::lock_guard<std::mutex> guard(tapMutex_);
  tap_ = tap;
  // A tap attached after the description arrived gets it at once, so it does not wait for a
  // change.
  if (tap_ && described_) tap_->OnDescription(*described_);
}

void StreamPipeline::PushDescription(const SystemPacket& description) {
  {
    std::lock_guard<std::mutex> guard(tapMutex_);
    const CompressedStreamInfo info = CompressedInfoOf(description);
    // Only a new or changed description reaches the tap, but every description is still applied to
    // the queue below.
    if (!described_ || *described_ != info) {
      described_ = info;
      if (tap_) tap_->OnDescription(info);
    }
  }
  queue_.SetSystemPacket(description);
  queue_.ApplySystemPacket();
}

bool StreamPipeline::PushPacket(const StreamPacket& packet) {
  // Packets without data skip the tap but are still handed to the queue.
  if (packet.data && packet.length > 0) {
    std::lock_guard<std::mutex> guard(tapMutex_);
    if (tap_) tap_->OnPacket(packet.data, static_cast<size_t>(packet.length), packet.timeStamp);
  }
  const bool queued = queue_.InsertPacket(packet) == 1;
  // Whatever became of the frame: a stopped play thread starts with the
  // first frame of a stream.
  ScopedLock guard(wakeLock_);
  if (!player_.IsRunning()) player_.Start();
  return queued;
}

void StreamPipeline::StopPlayThread() {
  DebugTrace("m_pVideoThread->WaitForExit() start...");
  {
    ScopedLock guard(wakeLock_);
    if (player_.IsRunning()) player_.RequestStop();
    // Waiting under wakeLock_ keeps PushPacket from restarting the thread while it exits.
    player_.WaitForExit();
  }
  DebugTrace("m_pVideoThread->WaitForExit() over...");
}

void StreamPipeline::PushEnd() {
  {
    std::lock_guard<std::mutex> guard(tapMutex_);
    if (tap_ && described_) tap_->OnEnd();
    // Clearing described_ makes the next attempt's description reach the tap even if it is
    // unchanged. OnEnd is only sent after a description was forwarded.
    described_.reset();
  }
  // controlLock_ is taken before StopPlayThread takes wakeLock_, the order the header sets. The
  // thread stops before the queue, play state and clock are reset beneath it.
  ScopedLock guard(controlLock_);
  StopPlayThread();
  queue_.Reset();
  player_.ResetPlayState();
  clock_.Reset();
}

std::shared_ptr<StreamSource> StreamPipeline::SharedSource(
    std::shared_ptr<StreamPipeline> pipeline) {
  StreamSource* source = pipeline ? &pipeline->Source() : nullptr;
  // The aliasing constructor shares ownership of the pipeline while pointing at its source. A null
  // pipeline gives a null pointer.
  return std::shared_ptr<StreamSource>(std::move(pipeline), source);
}

}  // namespace tolvik
