#include "media/stream_pipeline.h"

#include "media/video_play_thread.h"
#include "shell/config.h"

namespace tolvik {
namespace {

FrameQueueSettings QueueSettings(PictureConsumer& consumer, const StreamSettings& settings) {
  return FrameQueueSettings{settings.bufferTimeMs,
                            [&consumer] { consumer.OnStreamDescriptionChanged(); }};
}

}  // namespace

StreamSettings StreamSettingsFromConfig() {
  return StreamSettings{GetAppConfig().buffertime * 1000u};
}

StreamPipeline::StreamPipeline(PictureConsumer& consumer, std::unique_ptr<TcpSocket> socket,
                               const StreamSettings& settings)
    : stage_(consumer) {
  auto queue = std::make_unique<FrameQueue>(MakeVideoPlayThreadFactory(clock_, stage_), &clock_,
                                            QueueSettings(consumer, settings));
  queue_ = queue.get();
  auto session = socket ? std::make_unique<DeviceSession>(std::move(queue), std::move(socket))
                        : std::make_unique<DeviceSession>(std::move(queue));
  device_ = session.get();
  source_ = std::move(session);
}

StreamPipeline::StreamPipeline(PictureConsumer& consumer, const SourceMaker& makeSource,
                               const StreamSettings& settings)
    : stage_(consumer) {
  auto queue = std::make_unique<FrameQueue>(MakeVideoPlayThreadFactory(clock_, stage_), &clock_,
                                            QueueSettings(consumer, settings));
  queue_ = queue.get();
  source_ = makeSource(std::move(queue));
  device_ = dynamic_cast<DeviceSession*>(source_.get());
}

StreamPipeline::~StreamPipeline() {
  // The source's threads and the play thread end here, while the clock and
  // the decode stage they use still exist.
  device_ = nullptr;
  source_.reset();
}

std::shared_ptr<StreamSource> StreamPipeline::SharedSource(
    std::shared_ptr<StreamPipeline> pipeline) {
  StreamSource* source = pipeline ? &pipeline->Source() : nullptr;
  return std::shared_ptr<StreamSource>(std::move(pipeline), source);
}

}  // namespace tolvik
