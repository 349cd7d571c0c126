#include "media/stream_pipeline.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "media/annexb.h"
#include "media/test_clip.h"
#include "platform/kernel.h"
#include "protocol/test_packets.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

// Keeps what each frame arrived with.
class RecordingConsumer : public PictureConsumer {
 public:
  void OnPictureGeometry(int width, int height) override {
    std::lock_guard<std::mutex> guard(mutex_);
    geometry_.push_back({width, height});
  }
  void OnFrame(const DecodedFrame& frame) override {
    std::lock_guard<std::mutex> guard(mutex_);
    stamps_.push_back(frame.timeStamp);
    widths_.push_back(frame.stream.width);
  }
  std::vector<uint32_t> Stamps() {
    std::lock_guard<std::mutex> guard(mutex_);
    return stamps_;
  }
  std::vector<int> StreamWidths() {
    std::lock_guard<std::mutex> guard(mutex_);
    return widths_;
  }
  std::vector<std::pair<int, int>> Geometry() {
    std::lock_guard<std::mutex> guard(mutex_);
    return geometry_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint32_t> stamps_;
  std::vector<int> widths_;
  std::vector<std::pair<int, int>> geometry_;
};

void Feed(StreamPipeline& pipeline, const Bytes& packet) {
  pipeline.Session().PutPacketToQueueOwspEx(packet.data(), static_cast<int>(packet.size()));
}

bool WaitForFrames(RecordingConsumer& consumer, size_t count) {
  for (int i = 0; i < 300 && consumer.Stamps().size() < count; ++i) SleepMs(10);
  return consumer.Stamps().size() >= count;
}

// Two streams side by side: each consumer sees only its own stream's frames,
// each with the time stamp the device gave it, and its own description.
TEST(StreamPipelineTest, TwoPipelinesKeepTheirFramesStampsAndDescriptionsApart) {
  SetEnglishTexts();
  RecordingConsumer firstConsumer;
  RecordingConsumer secondConsumer;
  {
    StreamPipeline first(firstConsumer);
    StreamPipeline second(secondConsumer);
    first.Session().state.store(kStateConnecting);
    second.Session().state.store(kStateConnecting);
    Feed(first, Packet({StreamFormat(1, 512, 352, 288, 25)}));
    Feed(second, Packet({StreamFormat(1, 2048, 704, 576, 25)}));
    Feed(first, Packet({FrameHeader(400), Frame(100, 10, 1)}));
    Feed(second, Packet({FrameHeader(7000), Frame(100, 12, 2)}));
    Feed(first, Packet({FrameHeader(440), Frame(102, 5, 3)}));
    ASSERT_TRUE(WaitForFrames(firstConsumer, 2));
    ASSERT_TRUE(WaitForFrames(secondConsumer, 1));
    EXPECT_EQ(first.PictureWidth(), 352) << "the described size until a picture is decoded";
    EXPECT_EQ(second.PictureHeight(), 576);
    EXPECT_NE(&first.Clock(), &second.Clock());
  }
  EXPECT_EQ(firstConsumer.Stamps(), (std::vector<uint32_t>{400, 440}));
  EXPECT_EQ(secondConsumer.Stamps(), (std::vector<uint32_t>{7000}));
  EXPECT_EQ(firstConsumer.StreamWidths(), (std::vector<int>{352, 352}));
  EXPECT_EQ(secondConsumer.StreamWidths(), (std::vector<int>{704}));
  ASSERT_FALSE(secondConsumer.Geometry().empty());
  EXPECT_EQ(secondConsumer.Geometry().front(), (std::pair<int, int>{704, 576}));
}

// The destructor ends the play thread before the consumer goes: nothing is
// handed over once the pipeline is gone, even with frames still queued.
TEST(StreamPipelineTest, NothingReachesTheConsumerAfterTheDestructor) {
  SetEnglishTexts();
  RecordingConsumer consumer;
  {
    StreamPipeline pipeline(consumer);
    pipeline.Session().state.store(kStateConnecting);
    Feed(pipeline, Packet({StreamFormat(1, 512, 352, 288, 5)}));
    for (uint32_t i = 0; i < 20; ++i) Feed(pipeline, Packet({FrameHeader(i), Frame(102, 8)}));
    ASSERT_TRUE(WaitForFrames(consumer, 1));
  }
  const size_t seen = consumer.Stamps().size();
  EXPECT_LT(seen, 20u) << "at 5 frames a second the queue cannot have drained";
  SleepMs(300);
  EXPECT_EQ(consumer.Stamps().size(), seen);
}

// A source that hands the test's frames straight to the pipeline's queue.
class PushSource : public StreamSource {
 public:
  explicit PushSource(std::unique_ptr<FrameSink> frames) : frames_(std::move(frames)) {}
  ~PushSource() override { frames_->Reset(); }
  int OpenUrl(const std::u16string&) override { return 1; }
  void Stop() override {}
  FrameSink& Frames() { return *frames_; }

 private:
  std::unique_ptr<FrameSink> frames_;
};

// The checksum of every picture handed on.
class PictureSums : public PictureConsumer {
 public:
  void OnFrame(const DecodedFrame& frame) override {
    std::lock_guard<std::mutex> guard(mutex_);
    sums_.push_back(frame.decoder.HasPicture() ? testing::PictureMd5(frame.decoder.Picture())
                                               : "none");
    stamps_.push_back(frame.timeStamp);
  }
  std::vector<std::string> Sums() {
    std::lock_guard<std::mutex> guard(mutex_);
    return sums_;
  }
  std::vector<uint32_t> Stamps() {
    std::lock_guard<std::mutex> guard(mutex_);
    return stamps_;
  }
  bool WaitFor(size_t count) {
    for (int i = 0; i < 500 && Sums().size() < count; ++i) SleepMs(10);
    return Sums().size() >= count;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> sums_;
  std::vector<uint32_t> stamps_;
};

// A live source's frames through the real decoder: a burst is decoded whole
// (the newest picture is exact only if every reference before it was
// decoded) and shown once; frames delivered one by one are each shown.
TEST(StreamPipelineTest, LiveBurstShowsOnlyTheNewestPictureDecodedFromEveryUnit) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  testing::TempFolder folder;
  const std::string clip = folder.Path() + "/live.h264";
  ASSERT_TRUE(testing::MakeClip(clip, 176, 144, 15));
  const std::vector<std::string> expected = testing::ReferenceMd5(clip);
  const std::vector<uint8_t> bytes = testing::ReadFileBytes(clip);
  const std::vector<AccessUnitSpan> units = SplitAccessUnits(bytes.data(), bytes.size());
  ASSERT_EQ(units.size(), 15u);
  ASSERT_EQ(expected.size(), 15u);
  SystemPacket live;
  live.streamMode = 1;
  live.frameRate = 25;
  live.live = true;
  auto run = [&](PictureSums& consumer, bool burst) {
    PushSource* source = nullptr;
    StreamPipeline pipeline(consumer, [&source](std::unique_ptr<FrameSink> frames) {
      auto made = std::make_unique<PushSource>(std::move(frames));
      source = made.get();
      return made;
    });
    FrameSink& frames = source->Frames();
    frames.SetSystemPacket(live);
    frames.ApplySystemPacket();
    for (size_t i = 0; i < units.size(); ++i) {
      frames.InserMsg(bytes.data() + units[i].offset, static_cast<int32_t>(units[i].length),
                      static_cast<uint32_t>(40 * i));
      if (burst) continue;
      frames.WakeVideoThread();
      ASSERT_TRUE(consumer.WaitFor(i + 1)) << i;
    }
    frames.WakeVideoThread();
    ASSERT_TRUE(consumer.WaitFor(1));
    SleepMs(100);  // time for any further (wrong) picture
  };
  PictureSums burst;
  run(burst, true);
  EXPECT_EQ(burst.Sums(), (std::vector<std::string>{expected.back()}));
  EXPECT_EQ(burst.Stamps(), (std::vector<uint32_t>{14 * 40}));
  PictureSums steady;
  run(steady, false);
  EXPECT_EQ(steady.Sums(), expected);
}

}  // namespace
}  // namespace tolvik
